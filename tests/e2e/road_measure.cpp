// Measures the road to the servers: the real program posts a report with its
// picture to X (API v2, with the picture's description), Misskey, Mastodon
// and Bluesky, each reached through a latency proxy of its own
// (tests/support/latency_proxy.h, ONE_WAY ms each way, 50 by default: a
// 100 ms round trip) and an HTTP/2 front end (nghttpx) in front of the local
// stand-ins, as the real services are reached. For each destination it
// prints the time from the sibling's data message to the arrival of the
// post's own request at the stand-in, in round trips, beside the floor (one
// round trip for each request that must wait for the answer before it, and
// the post's own half way), for (a) the first post after the start, (b) a
// post after 60 s idle, and (c) a burst of 5 reports in one data message;
// then the connections the road carried, and the program's wake-ups while
// it idles with its connections warm (context switches of all its threads
// over 20 s, after the first 15 s). It checks nothing.
// Usage: road_measure [ONE_WAY_MS] [IDLE_SECONDS]

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bluesky_stand_in.h"
#include "e2e_harness.h"
#include "h2_front.h"
#include "latency_proxy.h"
#include "mastodon_stand_in.h"
#include "misskey_stand_in.h"
#include "settings/ini_file.h"
#include "wake_ups.h"

using namespace std::chrono;
using namespace tobrel;
using namespace tobrel::test;

namespace {

struct TDestination {
    const char* Name;
    const char* PostPath; // the post's own request
    int Requests;         // in a row, each waiting for the one before, on a warm road
    std::unique_ptr<TLatencyProxy> Proxy;
};

// When each request to path arrived, in order.
std::vector<steady_clock::time_point> Arrivals(TTestService& service, const std::string& path) {
    std::vector<steady_clock::time_point> times;
    for (const TReceivedRequest& request : service.Requests())
        if (request.Path == path)
            times.push_back(request.Received);
    return times;
}

} // namespace

int main(int argc, char** argv) {
    const milliseconds oneWay(argc > 1 ? std::max(1, std::atoi(argv[1])) : 50);
    const seconds idle(argc > 2 ? std::max(1, std::atoi(argv[2])) : 60);
    const double rtt = 2.0 * static_cast<double>(oneWay.count());
    if (!H2FrontAvailable()) {
        std::fprintf(stderr, "nghttpx is needed (Debian package nghttp2-proxy)\n");
        return 1;
    }
    TEndToEnd e2e;
    TTestService& service = e2e.Service();
    TMisskeyStandIn misskey(service);
    TMastodonStandIn mastodon(service);
    TBlueskyStandIn bluesky(service);
    TH2Front front(service.Port(), service.Options().CertFile, service.Options().KeyFile);
    std::vector<TDestination> destinations;
    destinations.push_back({"X", "/2/tweets", 3, nullptr});
    destinations.push_back({"Misskey", "/api/notes/create", 2, nullptr});
    destinations.push_back({"Mastodon", "/api/v1/statuses", 2, nullptr});
    destinations.push_back({"Bluesky", "/xrpc/com.atproto.repo.createRecord", 2, nullptr});
    for (TDestination& destination : destinations)
        destination.Proxy = std::make_unique<TLatencyProxy>(front.Port(), oneWay);

    e2e.WriteSettings();
    e2e.WriteSampleImage();
    e2e.WriteFurtherDestinations(misskey, mastodon, bluesky);
    e2e.WriteSetting("Service", "ApiHost", destinations[0].Proxy->Host());
    e2e.WriteSetting("Service", "WebHost", destinations[0].Proxy->Host());
    e2e.WriteSetting("Posting", "TwitterApi", "2");
    e2e.WriteSetting("Misskey", "Host", destinations[1].Proxy->Host());
    e2e.WriteSetting("Mastodon", "Host", destinations[2].Proxy->Host());
    e2e.WriteSetting("Bluesky", "Host", destinations[3].Proxy->Host());

    TChildProcess& sibling = e2e.StartSibling();
    auto program = e2e.StartProgram();
    if (!e2e.WaitReady(seconds(30))) {
        std::fprintf(stderr, "the program did not bind its socket\n");
        return 1;
    }
    sibling.WriteLine("clear");
    sibling.WriteLine("init");
    std::this_thread::sleep_for(seconds(2));

    int quake = 0;
    std::map<std::string, std::size_t> seen; // posts of each destination so far
    // Sends count reports in one data message; the arrivals of each
    // destination's posts of them, in round trips from the data message.
    auto send = [&](int count) -> std::vector<std::vector<double>> {
        for (int i = 0; i < count; ++i)
            sibling.WriteLine("add " + SampleRecordOfReport(std::to_string(20260101000000 + ++quake), 1));
        const auto sent = steady_clock::now();
        sibling.WriteLine("data");
        std::vector<std::vector<double>> rounds;
        for (TDestination& destination : destinations) {
            const std::size_t before = seen[destination.Name];
            WaitFor(seconds(60), [&] {
                return Arrivals(service, destination.PostPath).size() >= before + count;
            });
            const auto arrivals = Arrivals(service, destination.PostPath);
            std::vector<double> these;
            for (std::size_t i = before; i < arrivals.size() && i < before + count; ++i)
                these.push_back(duration<double, std::milli>(arrivals[i] - sent).count() / rtt);
            seen[destination.Name] = arrivals.size();
            rounds.push_back(these);
        }
        return rounds;
    };
    auto print = [&](const char* title, const std::vector<std::vector<double>>& rounds,
                     int extraFirst) {
        std::printf("%s\n", title);
        for (std::size_t d = 0; d < destinations.size(); ++d) {
            const TDestination& destination = destinations[d];
            // Bluesky's first post logs in first.
            const int requests =
                destination.Requests + (extraFirst && std::string(destination.Name) == "Bluesky");
            std::printf("  %-9s", destination.Name);
            if (rounds[d].empty())
                std::printf(" no post arrived");
            for (const double value : rounds[d])
                std::printf(" %.2f", value);
            std::printf("   (floor %.1f)\n", requests - 0.5);
        }
    };

    print("(a) the first post after the start, round trips from the data message to the post's "
          "arrival:",
          send(1), 1);
    std::this_thread::sleep_for(idle);
    char title[160];
    std::snprintf(title, sizeof title, "(b) a post after %lld s idle:",
                  static_cast<long long>(idle.count()));
    print(title, send(1), 0);
    std::this_thread::sleep_for(seconds(2));
    print("(c) a burst of 5 reports in one data message, each report's post:", send(5), 0);

    int connections = 0;
    for (const TDestination& destination : destinations)
        connections += destination.Proxy->Accepted();
    std::printf("connections the roads carried: %d for %zu requests (one round trip is %.0f ms)\n",
                connections, service.RequestCount(), rtt);

    std::this_thread::sleep_for(seconds(15));
    const auto before = ContextSwitches(program->Pid());
    std::this_thread::sleep_for(seconds(20));
    std::printf("wake-ups of the idle program with its connections warm: %lld in 20 s\n",
                WakeUps(before, ContextSwitches(program->Pid())));

    program->Signal(SIGTERM);
    program->WaitExit(seconds(30));
    return 0;
}
