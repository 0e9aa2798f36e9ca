// Measures the running program from outside, with the same set-up as the
// end-to-end tests: start until its message socket exists; the time from the
// sibling's data message to the post reaching the local service, for records
// spaced 400 ms apart, for records one at a time right after the previous
// post, and for a burst of records in one data message (paced 250 ms apart);
// and memory and processor use while it idles. Prints the figures; it checks
// nothing. Usage: e2e_measure [RECORDS]
//
// e2e_measure silent-misskey [RECORDS] measures the program posting to X,
// Misskey, Mastodon and Bluesky while Misskey's server takes every note and
// never answers: records 1 s apart (20 by default), the time from each data
// message to each of the other destinations' post at the service, and what
// became of the Misskey posts (time-outs, retries, given up, superseded).
//
// e2e_measure idle-wakeups starts tobrel and tobrel-feed (maps on) connected to
// a local Wolfx stand-in that sends nothing, and prints how often each woke
// up (context switches of all its threads) over 20 s after the first 15 s.
//
// e2e_measure feed-burst [REPORTS] [maps] sends REPORTS distinct reports (40
// by default) back to back from a local Wolfx stand-in through the real
// tobrel-feed (its maps off, or on with "maps") to tobrel, which posts to X,
// Misskey, Mastodon and Bluesky on the local service: how many times each
// report was posted on each destination (once is right), and the median and
// worst delay from the report's message at the feed to each post.

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <map>
#include <memory>

#include <nlohmann/json.hpp>

#include "bluesky_stand_in.h"
#include "e2e_harness.h"
#include "feed_samples.h"
#include "feed_stand_in.h"
#include "mastodon_stand_in.h"
#include "misskey_stand_in.h"
#include "wake_ups.h"

using namespace std::chrono;
using namespace tobrel::test;

namespace {

long ReadRssKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// User and system time of the process, in clock ticks.
long long ReadCpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::stoll(field);
        if (i == 15) {
            stime = std::stoll(field);
            break;
        }
    }
    return utime + stime;
}

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const std::size_t index =
        std::min(values.size() - 1, static_cast<std::size_t>(p / 100.0 * values.size()));
    return values[index];
}

// The figures of one series of latencies.
void PrintSeries(const char* name, const std::vector<double>& latencies) {
    std::printf("data message to request at the service, %s, %zu records: median %.1f ms, "
                "99th percentile %.1f ms, max %.1f ms\n",
                name, latencies.size(), Percentile(latencies, 50), Percentile(latencies, 99),
                *std::max_element(latencies.begin(), latencies.end()));
}

// Sends records to the sibling; the block holds 31 strings, so it is
// cleared now and then.
class TFeeder {
public:
    TFeeder(TChildProcess& sibling) : FSibling(sibling) {}

    void Add(const std::string& line = SampleEewLine) {
        if (FHeld == 25)
            Clear();
        FSibling.WriteLine("add " + line);
        ++FHeld;
    }
    void Clear() {
        FSibling.WriteLine("clear");
        FSibling.WriteLine("init");
        FHeld = 0;
    }
    steady_clock::time_point Data() {
        const auto sent = steady_clock::now();
        FSibling.WriteLine("data");
        return sent;
    }

private:
    TChildProcess& FSibling;
    int FHeld = 0;
};

double Ms(steady_clock::duration span) {
    return duration<double, std::milli>(span).count();
}

// The program, once its message socket exists; nothing (and a line on
// standard error) when it did not bind it in time.
std::unique_ptr<TChildProcess> StartReady(TEndToEnd& e2e) {
    auto program = e2e.StartProgram();
    if (e2e.WaitReady(seconds(30)))
        return program;
    std::fprintf(stderr, "the program did not bind its socket\n");
    return nullptr;
}

// When the service began handling each request to path, in order.
std::vector<steady_clock::time_point> Arrivals(TTestService& service, const std::string& path) {
    std::vector<steady_clock::time_point> times;
    for (const auto& request : service.Requests())
        if (request.Path == path)
            times.push_back(request.Received);
    return times;
}

std::size_t CountLines(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find(part) != std::string::npos)
            ++count;
    return count;
}

int MeasureSilentMisskey(int records) {
    TEndToEnd e2e;
    TTestService& service = e2e.Service();
    TMisskeyStandIn misskey(service);
    TMastodonStandIn mastodon(service);
    TBlueskyStandIn bluesky(service);
    e2e.WriteSettings();
    e2e.WriteSampleImage();
    e2e.WriteFurtherDestinations(misskey, mastodon, bluesky);
    // Misskey takes each note and holds it past the program's 20 s time-out.
    service.SetAnswer("/api/notes/create", *TAnswer::Parse("delay:25000"));
    TChildProcess& sibling = e2e.StartSibling();
    const auto started = steady_clock::now();
    auto program = StartReady(e2e);
    if (!program)
        return 1;
    // Past the start-up configuration request.
    std::this_thread::sleep_until(started + seconds(11));

    TFeeder feeder(sibling);
    feeder.Clear();
    std::vector<steady_clock::time_point> sent;
    auto slot = steady_clock::now();
    for (int i = 0; i < records; ++i) {
        std::this_thread::sleep_until(slot);
        feeder.Add(SampleRecordOfReport("20140413181612", i + 1));
        sent.push_back(feeder.Data());
        slot += seconds(1);
    }
    const struct {
        const char* Name;
        const char* Path;
    } others[] = {{"X", "/1.1/statuses/update_with_media.json"},
                  {"Mastodon", "/api/v1/statuses"},
                  {"Bluesky", "/xrpc/com.atproto.repo.createRecord"}};
    const auto deadline = steady_clock::now() + seconds(30);
    for (const auto& other : others)
        while (Arrivals(service, other.Path).size() < sent.size() &&
               steady_clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(20));
    std::vector<double> all;
    for (const auto& other : others) {
        const auto arrivals = Arrivals(service, other.Path);
        if (arrivals.size() < sent.size()) {
            std::fprintf(stderr, "%s: %zu of %zu posts arrived\n", other.Name, arrivals.size(),
                         sent.size());
            return 1;
        }
        std::vector<double> latencies;
        for (std::size_t i = 0; i < sent.size(); ++i)
            latencies.push_back(Ms(arrivals[i] - sent[i]));
        all.insert(all.end(), latencies.begin(), latencies.end());
        const std::string name = std::string(other.Name) + ", Misskey never answering";
        PrintSeries(name.c_str(), latencies);
    }
    PrintSeries("X, Mastodon and Bluesky together, Misskey never answering", all);

    // Misskey's last note times out three times (20 s each, retries after 2 and
    // 5 s) and is given up; the notes behind a newer one gave way to it.
    const std::string infoLog = e2e.File("TobrelInfo.log");
    const std::string errorLog = e2e.File("TobrelError.log");
    const auto giveUpBy = steady_clock::now() + seconds(120);
    while (CountLines(ReadWholeFile(infoLog) + ReadWholeFile(errorLog), "Misskey: try 3 failed") == 0 &&
           steady_clock::now() < giveUpBy)
        std::this_thread::sleep_for(milliseconds(200));
    const std::string logs = ReadWholeFile(infoLog) + ReadWholeFile(errorLog);
    std::size_t retries = 0, givenUp = 0;
    std::istringstream lines(logs);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("Misskey: try ") == std::string::npos)
            continue;
        if (line.find("; try ") != std::string::npos)
            ++retries;
        if (line.find("Give up") != std::string::npos)
            ++givenUp;
    }
    std::printf("Misskey: %zu tries failed (%zu timed out), %zu retries, %zu given up, "
                "%zu gave way to a newer report\n",
                CountLines(logs, "Misskey/Note:"),
                CountLines(logs, "Misskey/Note:Read timed out"), retries, givenUp,
                CountLines(logs, "Misskey: 新しい報があります"));
    sibling.WriteLine("close");
    program->WaitExit(seconds(30));
    return 0;
}

// The text of a post request, whichever destination it went to.
std::string PostedText(const TReceivedRequest& request) {
    if (request.Path.starts_with("/1.1/"))
        return request.Field("status");
    const nlohmann::json body = nlohmann::json::parse(request.Body, nullptr, false);
    if (!body.is_object())
        return {};
    if (request.Path == "/api/notes/create")
        return body.value("text", "");
    if (request.Path == "/api/v1/statuses")
        return body.value("status", "");
    if (body.contains("record") && body["record"].is_object())
        return body["record"].value("text", "");
    return {};
}

// tobrel-feed started by hand with the given settings file, beside the
// program of e2e, once it has connected to the source's stand-in.
std::unique_ptr<TChildProcess> StartFeed(TEndToEnd& e2e, TFeedStandIn& source,
                                         const std::string& config) {
    const std::string runtime = e2e.SocketPath().substr(0, e2e.SocketPath().rfind('/'));
    auto feed = std::make_unique<TChildProcess>(
        std::vector<std::string>{TOBREL_FEED, "--config", config, "--log",
                                 e2e.File("TobrelFeed.log"), "--pictures", e2e.File("UpImages")},
        std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime});
    if (!source.WaitForConnections(1, seconds(30))) {
        std::fprintf(stderr, "the feed did not connect\n");
        return nullptr;
    }
    return feed;
}

int MeasureFeedBurst(int reports, bool maps) {
    EnsureCoreApplication();
    TEndToEnd e2e;
    TTestService& service = e2e.Service();
    TMisskeyStandIn misskey(service);
    TMastodonStandIn mastodon(service);
    TBlueskyStandIn bluesky(service);
    // The event id first: each post says which report it is.
    e2e.WriteSettings("地震 ID,<半角空白>,報番号,メイン画像URL");
    e2e.WriteFurtherDestinations(misskey, mastodon, bluesky);
    TFeedStandIn source(TFeedStandIn::TOptions{});
    const std::string config = e2e.File("feed-by-hand.ini");
    WriteWholeFile(config, "[Feed]\r\nSource=wolfx\r\n[Location]\r\nLatitude=35.69\r\n"
                           "Longitude=139.69\r\nAreaCode=350\r\n[Map]\r\nEnabled=" +
                               std::string(maps ? "1" : "0") + "\r\n[Wolfx]\r\nUrl=" +
                               source.WebSocketUrl() + "\r\n");
    const auto started = steady_clock::now();
    auto program = StartReady(e2e);
    if (!program)
        return 1;
    const auto feedProcess = StartFeed(e2e, source, config);
    if (!feedProcess)
        return 1;
    TChildProcess& feed = *feedProcess;
    // Past the start-up configuration request (10 s after the start).
    PumpUntil([] { return false; },
              std::max(milliseconds(0),
                       duration_cast<milliseconds>(started + seconds(11) - steady_clock::now())));

    const long long firstId = 20240101160000;
    nlohmann::json warning = nlohmann::json::parse(SampleLines("wolfx-noto-2024.jsonl")[2]);
    std::map<long long, steady_clock::time_point> sent;
    for (int i = 0; i < reports; ++i) {
        warning["EventID"] = std::to_string(firstId + i);
        sent[firstId + i] = steady_clock::now();
        source.Send(warning.dump());
    }
    const struct {
        const char* Name;
        std::vector<std::string> Paths;
    } destinations[] = {
        {"X", {"/1.1/statuses/update.json", "/1.1/statuses/update_with_media.json"}},
        {"Misskey", {"/api/notes/create"}},
        {"Mastodon", {"/api/v1/statuses"}},
        {"Bluesky", {"/xrpc/com.atproto.repo.createRecord"}},
    };
    auto postsTo = [&](const std::vector<std::string>& paths) {
        std::vector<TReceivedRequest> posts;
        for (TReceivedRequest& request : service.Requests())
            if (std::find(paths.begin(), paths.end(), request.Path) != paths.end() &&
                request.AnswerStatus >= 200 && request.AnswerStatus <= 299)
                posts.push_back(std::move(request));
        return posts;
    };
    PumpUntil(
        [&] {
            for (const auto& destination : destinations)
                if (postsTo(destination.Paths).size() < sent.size())
                    return false;
            return true;
        },
        seconds(120));
    // A report posted twice would come a tick or two later.
    PumpUntil([] { return false; }, milliseconds(1500));

    std::printf("%d distinct reports sent back to back through tobrel-feed (maps %s) to X, "
                "Misskey, Mastodon and Bluesky:\n",
                reports, maps ? "on" : "off");
    bool allOnce = true;
    for (const auto& destination : destinations) {
        std::map<long long, int> counts;
        std::vector<double> delays;
        for (const TReceivedRequest& post : postsTo(destination.Paths)) {
            const std::string text = PostedText(post);
            const long long id = std::atoll(text.substr(0, text.find(' ')).c_str());
            ++counts[id];
            const auto when = sent.find(id);
            if (when != sent.end() && counts[id] == 1)
                delays.push_back(Ms(post.Received - when->second));
        }
        int once = 0, twice = 0, missing = 0;
        for (const auto& [id, time] : sent) {
            const int count = counts.count(id) ? counts[id] : 0;
            once += count == 1;
            twice += count > 1;
            missing += count == 0;
        }
        allOnce = allOnce && once == reports;
        std::printf("  %-9s posted once %d, more than once %d, never %d; delay from the "
                    "message at the feed: median %.1f ms, worst %.1f ms\n",
                    destination.Name, once, twice, missing,
                    delays.empty() ? 0.0 : Percentile(delays, 50),
                    delays.empty() ? 0.0 : *std::max_element(delays.begin(), delays.end()));
    }
    std::printf("every report posted exactly once on each destination: %s\n",
                allOnce ? "yes" : "no");
    program->Signal(SIGTERM);
    program->WaitExit(seconds(30));
    feed.Signal(SIGTERM);
    feed.WaitExit(seconds(30));
    return allOnce ? 0 : 1;
}

int MeasureIdleWakeUps() {
    EnsureCoreApplication();
    TEndToEnd e2e;
    e2e.WriteSettings();
    TFeedStandIn source(TFeedStandIn::TOptions{});
    const std::string config = e2e.File("feed-by-hand.ini");
    WriteWholeFile(config, "[Feed]\r\nSource=wolfx\r\n[Location]\r\nLatitude=35.69\r\n"
                           "Longitude=139.69\r\nAreaCode=350\r\n[Map]\r\nEnabled=1\r\n"
                           "[Wolfx]\r\nUrl=" + source.WebSocketUrl() + "\r\nEqlistUrl=none\r\n");
    auto program = StartReady(e2e);
    if (!program)
        return 1;
    const auto feedProcess = StartFeed(e2e, source, config);
    if (!feedProcess)
        return 1;
    TChildProcess& feed = *feedProcess;
    // The first 15 s are left out (start, the start-up check of X); then 20 s.
    PumpUntil([] { return false; }, seconds(15));
    const auto feedBefore = ContextSwitches(feed.Pid());
    const auto programBefore = ContextSwitches(program->Pid());
    PumpUntil([] { return false; }, seconds(20));
    std::printf("wake-ups in 20 s while idle: tobrel-feed (connected) %lld, tobrel %lld\n",
                WakeUps(feedBefore, ContextSwitches(feed.Pid())),
                WakeUps(programBefore, ContextSwitches(program->Pid())));
    program->Signal(SIGTERM);
    program->WaitExit(seconds(30));
    feed.Signal(SIGTERM);
    feed.WaitExit(seconds(30));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "idle-wakeups")
        return MeasureIdleWakeUps();
    if (argc > 1 && std::string(argv[1]) == "silent-misskey")
        return MeasureSilentMisskey(argc > 2 ? std::max(1, std::atoi(argv[2])) : 20);
    if (argc > 1 && std::string(argv[1]) == "feed-burst")
        return MeasureFeedBurst(argc > 2 ? std::max(1, std::atoi(argv[2])) : 40,
                                argc > 3 && std::string(argv[3]) == "maps");
    const int records = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const int burst = 10;
    TEndToEnd e2e;
    e2e.WriteSettings();
    e2e.WriteSampleImage();
    TChildProcess& sibling = e2e.StartSibling();

    const auto started = steady_clock::now();
    auto program = StartReady(e2e);
    if (!program)
        return 1;
    const double boundMs = Ms(steady_clock::now() - started);
    // Ready for messages: the first message sent at once is handled (its
    // info-log line appears) once the windows exist and the loop runs.
    sibling.WriteLine("areacode 350");
    const std::string infoLog = e2e.File("TobrelInfo.log");
    while (ReadWholeFile(infoLog).find("AreaCode Received") == std::string::npos) {
        if (steady_clock::now() - started > seconds(30)) {
            std::fprintf(stderr, "the first message was not handled\n");
            return 1;
        }
        std::this_thread::sleep_for(milliseconds(1));
    }
    const double readyMs = Ms(steady_clock::now() - started);
    // The start-up configuration request (10 s after the start) is left
    // behind before anything is measured.
    std::this_thread::sleep_until(started + seconds(11));

    TFeeder feeder(sibling);
    std::size_t posted = 0;
    auto waitPost = [&](steady_clock::time_point sent) -> std::optional<double> {
        if (!e2e.WaitForPosts(posted + 1, seconds(30))) {
            std::fprintf(stderr, "record %zu did not arrive; error log:\n%s\n", posted + 1,
                         ReadWholeFile(e2e.File("TobrelError.log")).c_str());
            return std::nullopt;
        }
        return Ms(e2e.Posts()[posted++].Received - sent);
    };

    // Records 400 ms apart, as the reports of a quake come.
    std::vector<double> spaced;
    auto slot = steady_clock::now();
    for (int i = 0; i < records; ++i) {
        std::this_thread::sleep_until(slot);
        feeder.Add();
        const auto latency = waitPost(feeder.Data());
        if (!latency)
            return 1;
        spaced.push_back(*latency);
        slot += milliseconds(400);
    }

    // Records one at a time, each right after the previous post (so at
    // varying points of the intake's 250 ms pace).
    std::vector<double> single;
    for (int i = 0; i < records; ++i) {
        feeder.Add();
        const auto latency = waitPost(feeder.Data());
        if (!latency)
            return 1;
        single.push_back(*latency);
        std::this_thread::sleep_for(milliseconds(37 * (i % 7)));
    }

    // A burst: several records in one data message go out one per tick.
    feeder.Clear();
    std::this_thread::sleep_for(milliseconds(500));
    for (int i = 0; i < burst; ++i)
        feeder.Add();
    const auto burstSent = feeder.Data();
    if (!e2e.WaitForPosts(posted + burst, seconds(60))) {
        std::fprintf(stderr, "the burst did not arrive\n");
        return 1;
    }
    const auto posts = e2e.Posts();
    std::vector<double> burstLatencies;
    std::vector<double> gaps;
    for (int i = 0; i < burst; ++i) {
        burstLatencies.push_back(Ms(posts[posted + i].Received - burstSent));
        if (i > 0)
            gaps.push_back(Ms(posts[posted + i].Received - posts[posted + i - 1].Received));
    }

    // Idle: nothing waits, so nothing should wake the program.
    std::this_thread::sleep_for(seconds(2));
    const long rss = ReadRssKiB(program->Pid());
    const long long before = ReadCpuTicks(program->Pid());
    const int idleSeconds = 20;
    std::this_thread::sleep_for(seconds(idleSeconds));
    const long long used = ReadCpuTicks(program->Pid()) - before;
    const double cpuPercent = 100.0 * used / sysconf(_SC_CLK_TCK) / idleSeconds;

    std::printf("start to socket bound: %.1f ms; start to first message handled: %.1f ms\n",
                boundMs, readyMs);
    PrintSeries("records 400 ms apart", spaced);
    PrintSeries("one at a time after each post", single);
    std::printf("burst of %d records in one data message: first %.1f ms, last %.1f ms, "
                "median gap between posts %.1f ms\n",
                burst, burstLatencies.front(), burstLatencies.back(), Percentile(gaps, 50));
    std::printf("resident memory when idle: %ld KiB\n", rss);
    std::printf("processor when idle: %.2f %% over %d s\n", cpuPercent, idleSeconds);

    sibling.WriteLine("close");
    program->WaitExit(seconds(30));
    return 0;
}
