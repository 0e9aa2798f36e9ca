#include "child_process.h"

#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tobrel::test {

namespace {

std::string VariableName(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

} // namespace

TChildProcess::TChildProcess(const std::vector<std::string>& argv,
                             const std::vector<std::string>& extraEnv, bool pipeStdin) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& extra : extraEnv)
            replaced = replaced || VariableName(extra) == VariableName(entry);
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());

    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeFds[2] = {-1, -1};
    if (pipeStdin && ::pipe2(pipeFds, O_CLOEXEC) == 0) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    pid_t pid = -1;
    if (::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0)
        FPid = pid;
    posix_spawn_file_actions_destroy(&actions);
    if (pipeFds[0] >= 0) {
        ::close(pipeFds[0]);
        FStdin = pipeFds[1];
    }
}

TChildProcess::~TChildProcess() {
    // A program reading commands ends at the end of its input; the others get
    // the chance to end the normal way (the sibling removes its block then)
    // before they are killed.
    CloseStdin();
    if (WaitExit(std::chrono::seconds(2)))
        return;
    Signal(SIGTERM);
    if (WaitExit(std::chrono::seconds(10)))
        return;
    Signal(SIGKILL);
    WaitExit(std::chrono::seconds(5));
}

bool TChildProcess::WriteLine(const std::string& text) {
    if (FStdin < 0)
        return false;
    const std::string line = text + "\n";
    return ::write(FStdin, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

void TChildProcess::CloseStdin() {
    if (FStdin >= 0)
        ::close(FStdin);
    FStdin = -1;
}

std::optional<int> TChildProcess::WaitExit(std::chrono::milliseconds timeout) {
    if (FExitCode || FPid <= 0)
        return FExitCode;
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(FPid, &status, WNOHANG);
        if (done == FPid) {
            FExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return FExitCode;
        }
        if (done < 0 || std::chrono::steady_clock::now() >= end)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool TChildProcess::Running() {
    return FPid > 0 && !WaitExit(std::chrono::milliseconds(0));
}

void TChildProcess::Signal(int signal) {
    if (FPid > 0 && !FExitCode)
        ::kill(FPid, signal);
}

} // namespace tobrel::test
