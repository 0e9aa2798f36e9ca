/*
 * Reads each thread's context-switch totals for a process from /proc, and sums how much each
 * thread's total grew between two such readings. A reading is a map from thread id to the sum of
 * the voluntary and nonvoluntary counts in that thread's status file.
 */
#include "wake_ups.h"

#include <filesystem>
#include <fstream>

namespace tobrel::test {

std::map<std::string, long long> ContextSwitches(pid_t pid) {
    std::map<std::string, long long> counts;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    // With the error_code overload, a process that is gone or cannot be read gives an empty map
    // rather than an exception.
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream status(task.path() / "status");
        // Taken before reading, so a thread whose status file cannot be opened still appears, with
        // 0.
        long long& count = counts[task.path().filename().string()];
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("voluntary_ctxt_switches:") ||
                line.starts_with("nonvoluntary_ctxt_switches:"))
                count += std::stoll(line.substr(line.find(':') + 1));
    }
    return counts;
}

long long WakeUps(const std::map<std::string, long long>& before,
                  const std::map<std::string, long long>& after) {
    long long total = 0;
    for (const auto& [thread, count] : after) {
        const auto found = before.find(thread);
        // A thread that is new since the first reading counts its whole total. For example, 7 in
        // after with no entry in before adds 7.
        total += count - (found == before.end() ? 0 : found->second);
    }
    return total;
}

} // namespace tobrel::test
