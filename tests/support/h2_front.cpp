#include "h2_front.h"

#include "free_port.h"

#include <csignal>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tobrel::test {

namespace {

constexpr const char* Program = "/usr/sbin/nghttpx";

bool Accepts(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return ok;
}

std::string Seconds(std::chrono::milliseconds span) {
    return std::to_string(span.count()) + "ms";
}

} // namespace

bool H2FrontAvailable() {
    return ::access(Program, X_OK) == 0;
}

TH2Front::TH2Front(int backendPort, const std::string& certFile, const std::string& keyFile,
                   TH2FrontOptions options) {
    for (int attempt = 0; attempt < 3 && FPid < 0; ++attempt) {
        FPort = FreePort();
        std::vector<std::string> args = {
            Program,
            "--conf=/dev/null",
            "--single-process",
            "--workers=1",
            "--frontend=127.0.0.1," + std::to_string(FPort),
            "--backend=127.0.0.1," + std::to_string(backendPort) + ";;tls",
            // The stand-in's certificate is made for the test; the road to it
            // is the loopback.
            "--insecure",
            "--no-via",
            "--no-ocsp",
            "--errorlog-file=/dev/null",
            "--log-level=FATAL",
            "--backend-keep-alive-timeout=60s",
        };
        if (options.Tls12Only)
            args.push_back("--tls-max-proto-version=TLSv1.2");
        if (options.IdleTimeout.count() > 0)
            args.push_back("--frontend-http2-read-timeout=" + Seconds(options.IdleTimeout));
        args.push_back(keyFile);
        args.push_back(certFile);
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int failed = posix_spawn(&pid, Program, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0)
            throw std::runtime_error("nghttpx could not be started");
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1; // ended at once: the port was taken meanwhile
                break;
            }
            if (Accepts(FPort)) {
                FPid = pid;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (FPid < 0 && pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    if (FPid < 0)
        throw std::runtime_error("nghttpx did not start listening");
}

TH2Front::~TH2Front() {
    if (FPid <= 0)
        return;
    ::kill(FPid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(FPid, nullptr, WNOHANG) == FPid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
}

} // namespace tobrel::test
