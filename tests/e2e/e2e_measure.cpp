// Measures the running program from outside, with the same set-up as the
// end-to-end tests: start until its message socket exists, the time from the
// sibling's data message to the post reaching the local service over many
// records, and memory and processor use while it idles. Prints the figures;
// it checks nothing. Usage: e2e_measure [RECORDS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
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

} // namespace

int main(int argc, char** argv) {
    const int records = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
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
    const double boundMs = duration<double, std::milli>(steady_clock::now() - started).count();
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
    const double readyMs = duration<double, std::milli>(steady_clock::now() - started).count();

    std::vector<double> latencies;
    for (int i = 0; i < records; ++i) {
        // The block holds 31 strings: the sibling clears it now and then.
        if (i > 0 && i % 25 == 0) {
            sibling.WriteLine("clear");
            sibling.WriteLine("init");
        }
        sibling.WriteLine(std::string("add ") + SampleEewLine);
        const auto sent = steady_clock::now();
        sibling.WriteLine("data");
        if (!e2e.WaitForPosts(static_cast<std::size_t>(i + 1), seconds(30))) {
            std::fprintf(stderr, "record %d did not arrive; error log:\n%s\n", i + 1,
                         ReadWholeFile(e2e.File("TobrelError.log")).c_str());
            return 1;
        }
        latencies.push_back(duration<double, std::milli>(steady_clock::now() - sent).count());
        // Records arrive one at a time, at varying points of the tick.
        std::this_thread::sleep_for(milliseconds(37 * (i % 7)));
    }

    // Idle: after the start-up configuration request (10 s) has run.
    std::this_thread::sleep_for(seconds(11));
    const long rss = ReadRssKiB(program->Pid());
    const long long before = ReadCpuTicks(program->Pid());
    const int idleSeconds = 20;
    std::this_thread::sleep_for(seconds(idleSeconds));
    const long long used = ReadCpuTicks(program->Pid()) - before;
    const double cpuPercent = 100.0 * used / sysconf(_SC_CLK_TCK) / idleSeconds;

    std::printf("start to socket bound: %.1f ms; start to first message handled: %.1f ms\n",
                boundMs, readyMs);
    std::printf("data message to request at the service, %zu records: median %.1f ms, "
                "99th percentile %.1f ms, max %.1f ms\n",
                latencies.size(), Percentile(latencies, 50), Percentile(latencies, 99),
                *std::max_element(latencies.begin(), latencies.end()));
    std::printf("resident memory when idle: %ld KiB\n", rss);
    std::printf("processor when idle: %.2f %% over %d s\n", cpuPercent, idleSeconds);

    sibling.WriteLine("close");
    program->WaitExit(seconds(30));
    return 0;
}
