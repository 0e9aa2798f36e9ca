#pragma once

// Counting how often a running program's threads woke up, for the measuring
// programs' idle figures.

#include <map>
#include <string>

#include <sys/types.h>

namespace tobrel::test {

// Context switches of each thread of the process so far, by thread id: each
// is one wake-up of a thread that slept.
std::map<std::string, long long> ContextSwitches(pid_t pid);

// The wake-ups between two counts: of the threads in the second, what each
// added (a thread that ended meanwhile is not counted).
long long WakeUps(const std::map<std::string, long long>& before,
                  const std::map<std::string, long long>& after);

} // namespace tobrel::test
