#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tobrel::test {

// A program started for a test, with variables added to the environment and,
// when asked, a pipe to its standard input. Killed when the object goes.
class TChildProcess {
public:
    TChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                  bool pipeStdin = false);
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    bool Started() const { return FPid > 0; }
    pid_t Pid() const { return FPid; }

    // Writes text and a line break to the standard input pipe.
    bool WriteLine(const std::string& text);
    void CloseStdin();

    // The exit code once the program has ended within timeout (a signal gives
    // 128 + its number); nothing while it still runs.
    std::optional<int> WaitExit(std::chrono::milliseconds timeout);
    bool Running();
    void Signal(int signal);

private:
    pid_t FPid = -1;
    int FStdin = -1;
    std::optional<int> FExitCode;
};

} // namespace tobrel::test
