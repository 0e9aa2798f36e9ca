// Measures the whole chain with the feed drawing its maps: the Noto recording
// (Wolfx form) played by a local Wolfx stand-in at its real spacing, several
// rounds with fresh event ids; tobrel-feed draws and saves each picture and
// hands the line over; tobrel posts to X, Misskey, Mastodon and Bluesky, all
// on the local test service. Prints, per destination, the median and worst
// delay from the message leaving the stand-in (its arrival at the feed, on
// this machine) to the post's request at the service, and the processor time
// and peak resident memory of the feed, of tobrel and of this program (the
// source and the service). It checks nothing. Usage: feed_chain_measure [ROUNDS]

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <QCoreApplication>
#include <nlohmann/json.hpp>

#include "bluesky_stand_in.h"
#include "common/jst_time.h"
#include "e2e_harness.h"
#include "feed_samples.h"
#include "feed_stand_in.h"
#include "mastodon_stand_in.h"
#include "misskey_stand_in.h"

using namespace std::chrono;
using namespace tobrel::test;
using nlohmann::json;

namespace {

double Ms(steady_clock::duration d) {
    return duration<double, std::milli>(d).count();
}

// Peak resident memory (VmHWM) in KiB and processor time (user + system) in
// seconds of a process.
struct TUse {
    long PeakKiB = -1;
    double CpuSeconds = -1;
};

TUse ReadUse(const std::string& pid) {
    TUse use;
    std::ifstream status("/proc/" + pid + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            use.PeakKiB = std::stol(line.substr(6));
    std::ifstream statFile("/proc/" + pid + "/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long long ticks = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14 || i == 15)
            ticks += std::stoll(field);
        if (i == 15)
            break;
    }
    use.CpuSeconds = static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    return use;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    static int qtArgc = 1;
    static char name[] = "feed_chain_measure";
    static char* qtArgv[] = {name, nullptr};
    QCoreApplication app(qtArgc, qtArgv);

    TEndToEnd e2e;
    TMisskeyStandIn misskey(e2e.Service());
    TMastodonStandIn mastodon(e2e.Service());
    TBlueskyStandIn bluesky(e2e.Service());
    e2e.WriteSettings();
    e2e.WriteFurtherDestinations(misskey, mastodon, bluesky);

    TFeedStandIn source({false, false, "", "", {}});
    // The feed started here reads settings of its own: a Feed.ini naming a
    // source beside tobrel would have Tobrel start a second feed.
    const std::string config = e2e.File("feed-by-hand.ini");
    WriteWholeFile(config, "[Feed]\r\nSource=wolfx\r\n[Location]\r\nLatitude=35.69\r\n"
                           "Longitude=139.69\r\nAreaCode=350\r\n[Wolfx]\r\nEqlistUrl=none\r\nUrl=" +
                               source.WebSocketUrl() + "\r\n");
    const std::string runtime = e2e.SocketPath().substr(0, e2e.SocketPath().rfind('/'));
    TChildProcess feed({TOBREL_FEED, "--config", config, "--log",
                        e2e.File("TobrelFeed.log"), "--pictures", e2e.File("UpImages")},
                       {"XDG_RUNTIME_DIR=" + runtime});
    if (!source.WaitForConnections(1, seconds(30))) {
        std::fprintf(stderr, "the feed did not connect\n");
        return 1;
    }
    const auto started = steady_clock::now();
    auto program = e2e.StartProgram();
    if (!e2e.WaitReady(seconds(30))) {
        std::fprintf(stderr, "tobrel did not bind its socket\n");
        return 1;
    }
    // Tobrel's start-up check (10 s after its start) is left behind first.
    PumpUntil([] { return false; }, duration_cast<milliseconds>(started + seconds(11) -
                                                                steady_clock::now()));

    // The recording's reports with their times, played at that spacing.
    std::vector<json> reports;
    std::vector<long long> times;
    for (const std::string& line : SampleLines("wolfx-noto-2024.jsonl")) {
        json message = json::parse(line);
        if (message.value("type", "") != "jma_eew")
            continue;
        times.push_back(tobrel::ParseJstSlashTime(message.value("AnnouncedTime", "")).value_or(0));
        reports.push_back(std::move(message));
    }
    std::vector<steady_clock::time_point> sent;
    for (int round = 0; round < rounds; ++round) {
        const auto roundStart = steady_clock::now();
        for (std::size_t i = 0; i < reports.size(); ++i) {
            const auto due = roundStart + milliseconds(times[i] - times[0]);
            PumpUntil([] { return false; },
                      std::max(milliseconds(0),
                               duration_cast<milliseconds>(due - steady_clock::now())));
            json message = reports[i];
            message["EventID"] =
                std::to_string(std::stoll(message["EventID"].get<std::string>()) + round * 100000);
            sent.push_back(steady_clock::now());
            source.Send(message.dump());
        }
        std::fprintf(stderr, "round %d of %d played\n", round + 1, rounds);
        PumpUntil([] { return false; }, seconds(3));
    }

    const std::map<std::string, std::vector<std::string>> destinations = {
        {"X", {"/1.1/statuses/update_with_media.json", "/1.1/statuses/update.json"}},
        {"Misskey", {"/api/notes/create"}},
        {"Mastodon", {"/api/v1/statuses"}},
        {"Bluesky", {"/xrpc/com.atproto.repo.createRecord"}},
    };
    auto postsTo = [&](const std::vector<std::string>& paths) {
        std::vector<steady_clock::time_point> arrived;
        for (const TReceivedRequest& request : e2e.Service().Requests())
            if (std::find(paths.begin(), paths.end(), request.Path) != paths.end())
                arrived.push_back(request.Received);
        std::sort(arrived.begin(), arrived.end());
        return arrived;
    };
    PumpUntil(
        [&] {
            for (const auto& [name, paths] : destinations)
                if (postsTo(paths).size() < sent.size())
                    return false;
            return true;
        },
        seconds(60));

    std::printf("%zu reports (%d rounds of the Noto recording at its real spacing), pictures on\n",
                sent.size(), rounds);
    std::printf("delay from the message at the feed to the post at the service:\n");
    for (const auto& [name, paths] : destinations) {
        const auto arrived = postsTo(paths);
        if (arrived.size() != sent.size()) {
            std::printf("  %-9s %zu posts for %zu reports: not matched\n", name.c_str(),
                        arrived.size(), sent.size());
            continue;
        }
        std::vector<double> delays;
        for (std::size_t i = 0; i < sent.size(); ++i)
            delays.push_back(Ms(arrived[i] - sent[i]));
        std::sort(delays.begin(), delays.end());
        const double median = delays.size() % 2 ? delays[delays.size() / 2]
                                                : (delays[delays.size() / 2 - 1] +
                                                   delays[delays.size() / 2]) /
                                                      2;
        std::printf("  %-9s median %7.1f ms, worst %7.1f ms\n", name.c_str(), median,
                    delays.back());
    }
    std::printf("processor time and peak resident memory:\n");
    for (const auto& [label, pid] :
         {std::pair<std::string, std::string>{"tobrel-feed", std::to_string(feed.Pid())},
          {"tobrel", std::to_string(program->Pid())},
          {"source + service", "self"}}) {
        const TUse use = ReadUse(pid);
        std::printf("  %-16s %6.2f s, %7.1f MiB\n", label.c_str(), use.CpuSeconds,
                    use.PeakKiB / 1024.0);
    }
    feed.Signal(SIGTERM);
    feed.WaitExit(seconds(30));
    program->Signal(SIGTERM);
    program->WaitExit(seconds(30));
    return 0;
}
