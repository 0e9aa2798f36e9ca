#include "latency_proxy.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tobrel::test {

namespace {

using TClock = std::chrono::steady_clock;
constexpr std::size_t MostConnections = 64;
constexpr std::size_t MostHeld = 4 * 1024 * 1024;
constexpr std::size_t ChunkSize = 64 * 1024;

// What one side sent, due at the other side at Due.
struct TChunk {
    enum TKind { ckData, ckEnd, ckReset };
    TKind Kind = ckData;
    TClock::time_point Due;
    std::string Bytes;
};

// One direction of a connection: read from From, written to To.
struct TDirection {
    int From = -1;
    int To = -1;
    std::deque<TChunk> Held;
    std::size_t HeldBytes = 0;
    bool ReadEnded = false; // From gave its end (or failed)
    bool Done = false;      // the end has been passed on
};

struct TConnection {
    int Client = -1;
    int Server = -1;
    TDirection Up;   // client to server
    TDirection Down; // server to client
    bool LoseNextAnswer = false;
    bool Reset = false; // both sockets are to be reset now
};

void SetNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void ResetSocket(int fd) {
    if (fd < 0)
        return;
    linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd);
}

} // namespace

class TLatencyProxy::TImpl {
public:
    TImpl(int targetPort, std::chrono::milliseconds oneWay, int listenPort)
        : FTargetPort(targetPort), FOneWay(oneWay) {
        FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        ::setsockopt(FListener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(listenPort));
        socklen_t length = sizeof address;
        if (::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(FListener, 64) != 0 ||
            ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(FListener);
            throw std::runtime_error("latency proxy: cannot listen on 127.0.0.1");
        }
        FPort = ntohs(address.sin_port);
        SetNonBlocking(FListener);
        FWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        FThread = std::thread([this] { Run(); });
    }

    ~TImpl() {
        FStop = true;
        Wake();
        FThread.join();
        for (TConnection& connection : FConnections) {
            ::close(connection.Client);
            ::close(connection.Server);
        }
        ::close(FListener);
        ::close(FWake);
    }

    void Wake() {
        const std::uint64_t one = 1;
        (void)!::write(FWake, &one, sizeof one);
    }

    int FTargetPort;
    std::chrono::milliseconds FOneWay;
    int FPort = 0;
    int FListener = -1;
    int FWake = -1;
    std::atomic<bool> FStop{false};
    std::atomic<int> FAccepted{0};
    std::atomic<int> FOpen{0};
    // Faults asked for, taken by the proxy's thread.
    std::mutex FMutex;
    bool FCloseAll = false;
    bool FResetAll = false;
    bool FLoseAnswers = false;
    std::list<TConnection> FConnections; // the proxy's thread only
    std::thread FThread;

private:
    void Accept() {
        while (true) {
            const int client = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (client < 0)
                return;
            if (FConnections.size() >= MostConnections) {
                ::close(client);
                continue;
            }
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in target{};
            target.sin_family = AF_INET;
            target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            target.sin_port = htons(static_cast<std::uint16_t>(FTargetPort));
            if (::connect(server, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
                ::close(server);
                ResetSocket(client);
                continue;
            }
            SetNonBlocking(server);
            const int yes = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            TConnection& connection = FConnections.emplace_back();
            connection.Client = client;
            connection.Server = server;
            connection.Up.From = client;
            connection.Up.To = server;
            connection.Down.From = server;
            connection.Down.To = client;
            ++FAccepted;
        }
    }

    void TakeFaults() {
        std::lock_guard lock(FMutex);
        for (TConnection& connection : FConnections) {
            if (FResetAll)
                connection.Reset = true;
            if (FLoseAnswers)
                connection.LoseNextAnswer = true;
            if (FCloseAll) {
                // Both sides see the end at once; nothing more goes either way.
                for (TDirection* direction : {&connection.Up, &connection.Down}) {
                    direction->Held.clear();
                    direction->HeldBytes = 0;
                    direction->ReadEnded = true;
                    direction->Done = true;
                    ::shutdown(direction->To, SHUT_WR);
                }
            }
        }
        FCloseAll = FResetAll = FLoseAnswers = false;
    }

    void ReadSide(TConnection& connection, TDirection& direction, bool answer) {
        char buffer[ChunkSize];
        const auto due = TClock::now() + FOneWay;
        while (direction.HeldBytes < MostHeld && !direction.ReadEnded) {
            const ssize_t got = ::recv(direction.From, buffer, sizeof buffer, 0);
            if (got > 0) {
                if (answer && connection.LoseNextAnswer) {
                    // The request reached the server; its answer never comes.
                    connection.Reset = true;
                    return;
                }
                direction.Held.push_back({TChunk::ckData, due, std::string(buffer, got)});
                direction.HeldBytes += static_cast<std::size_t>(got);
                continue;
            }
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            direction.ReadEnded = true;
            direction.Held.push_back(
                {got == 0 ? TChunk::ckEnd : TChunk::ckReset, due, std::string()});
        }
    }

    // Writes what is due; false when the connection is to be reset.
    bool WriteSide(TDirection& direction) {
        const auto now = TClock::now();
        while (!direction.Held.empty() && direction.Held.front().Due <= now) {
            TChunk& chunk = direction.Held.front();
            if (chunk.Kind == TChunk::ckReset)
                return false;
            if (chunk.Kind == TChunk::ckEnd) {
                ::shutdown(direction.To, SHUT_WR);
                direction.Done = true;
                direction.Held.pop_front();
                continue;
            }
            const ssize_t sent = ::send(direction.To, chunk.Bytes.data(), chunk.Bytes.size(),
                                        MSG_NOSIGNAL);
            if (sent < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    return true;
                return false;
            }
            direction.HeldBytes -= static_cast<std::size_t>(sent);
            if (static_cast<std::size_t>(sent) < chunk.Bytes.size()) {
                chunk.Bytes.erase(0, static_cast<std::size_t>(sent));
                return true;
            }
            direction.Held.pop_front();
        }
        return true;
    }

public:
    void Run() {
        while (!FStop) {
            TakeFaults();
            // Move what is due, drop what is over.
            for (auto it = FConnections.begin(); it != FConnections.end();) {
                TConnection& connection = *it;
                if (!connection.Reset && (!WriteSide(connection.Up) || !WriteSide(connection.Down)))
                    connection.Reset = true;
                const bool over = connection.Up.Done && connection.Down.Done;
                if (connection.Reset || over) {
                    if (connection.Reset) {
                        ResetSocket(connection.Client);
                        ResetSocket(connection.Server);
                    } else {
                        ::close(connection.Client);
                        ::close(connection.Server);
                    }
                    it = FConnections.erase(it);
                    continue;
                }
                ++it;
            }
            FOpen = static_cast<int>(FConnections.size());

            std::vector<pollfd> fds;
            fds.push_back({FListener, POLLIN, 0});
            fds.push_back({FWake, POLLIN, 0});
            auto next = TClock::time_point::max();
            std::vector<std::pair<TConnection*, TDirection*>> watched;
            const auto now = TClock::now();
            for (TConnection& connection : FConnections) {
                for (TDirection* direction : {&connection.Up, &connection.Down}) {
                    if (!direction->Held.empty()) {
                        // Due already: the socket was full; look again shortly.
                        const auto due = direction->Held.front().Due;
                        next = std::min(next, due <= now ? now + std::chrono::milliseconds(1) : due);
                    }
                    if (direction->ReadEnded || direction->HeldBytes >= MostHeld)
                        continue;
                    fds.push_back({direction->From, POLLIN, 0});
                    watched.emplace_back(&connection, direction);
                }
            }
            int timeout = 1000;
            if (next != TClock::time_point::max()) {
                const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - TClock::now());
                timeout = static_cast<int>(std::clamp<long long>(wait.count(), 0, 1000));
            }
            ::poll(fds.data(), fds.size(), timeout);
            if (fds[1].revents) {
                std::uint64_t count = 0;
                (void)!::read(FWake, &count, sizeof count);
            }
            if (fds[0].revents)
                Accept();
            for (std::size_t i = 0; i < watched.size(); ++i) {
                const pollfd& fd = fds[i + 2];
                if (fd.revents == 0)
                    continue;
                auto [connection, direction] = watched[i];
                ReadSide(*connection, *direction, direction == &connection->Down);
            }
        }
    }
};

TLatencyProxy::TLatencyProxy(int targetPort, std::chrono::milliseconds oneWay, int listenPort)
    : FImpl(std::make_unique<TImpl>(targetPort, oneWay, listenPort)) {}

TLatencyProxy::~TLatencyProxy() = default;

int TLatencyProxy::Port() const {
    return FImpl->FPort;
}

std::string TLatencyProxy::Host() const {
    return "127.0.0.1:" + std::to_string(FImpl->FPort);
}

std::chrono::milliseconds TLatencyProxy::OneWay() const {
    return FImpl->FOneWay;
}

int TLatencyProxy::Accepted() const {
    return FImpl->FAccepted;
}

int TLatencyProxy::Open() const {
    return FImpl->FOpen;
}

void TLatencyProxy::CloseAll() {
    {
        std::lock_guard lock(FImpl->FMutex);
        FImpl->FCloseAll = true;
    }
    FImpl->Wake();
}

void TLatencyProxy::ResetAll() {
    {
        std::lock_guard lock(FImpl->FMutex);
        FImpl->FResetAll = true;
    }
    FImpl->Wake();
}

void TLatencyProxy::LoseNextAnswers() {
    {
        std::lock_guard lock(FImpl->FMutex);
        FImpl->FLoseAnswers = true;
    }
    FImpl->Wake();
}

} // namespace tobrel::test
