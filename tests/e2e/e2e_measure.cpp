// Measures the running program from outside, with the same set-up as the
// end-to-end tests: start until its message socket exists; the time from the
// sibling's data message to the post reaching the local service, for records
// spaced 400 ms apart, for records one at a time right after the previous
// post, and for a burst of records in one data message (paced 250 ms apart);
// and memory and processor use while it idles. Prints the figures; it checks
// nothing. Usage: e2e_measure [RECORDS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "e2e_harness.h"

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

    void Add() {
        if (FHeld == 25)
            Clear();
        FSibling.WriteLine(std::string("add ") + SampleEewLine);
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

} // namespace

int main(int argc, char** argv) {
    const int records = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const int burst = 10;
    TEndToEnd e2e;
    e2e.WriteSettings();
    e2e.WriteSampleImage();
    TChildProcess& sibling = e2e.StartSibling();

    const auto started = steady_clock::now();
    auto program = e2e.StartProgram();
    if (!e2e.WaitReady(seconds(30))) {
        std::fprintf(stderr, "the program did not bind its socket\n");
        return 1;
    }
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
