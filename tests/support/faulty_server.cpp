#include "faulty_server.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <list>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/ssl.h>

namespace tobrel::test {

namespace {

struct TSslDeleter {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};
struct TContextDeleter {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Whether bytes hold one whole request: its head and the body it announces.
bool WholeRequest(const std::string& bytes) {
    const auto headEnd = bytes.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return false;
    const std::string head = Lower(std::string_view(bytes).substr(0, headEnd + 2));
    const std::string_view body = std::string_view(bytes).substr(headEnd + 4);
    if (head.find("\r\ntransfer-encoding: chunked\r\n") != std::string::npos)
        return body.ends_with("0\r\n\r\n");
    const auto length = head.find("\r\ncontent-length:");
    if (length == std::string::npos)
        return true;
    std::size_t start = length + 17;
    while (start < head.size() && head[start] == ' ')
        ++start;
    std::size_t size = 0;
    std::from_chars(head.data() + start, head.data() + head.size(), size);
    return body.size() >= size;
}

} // namespace

class TFaultyServer::TImpl {
public:
    TImpl(TServerFault fault, const std::string& certFile, const std::string& keyFile)
        : FFault(fault), FContext(SSL_CTX_new(TLS_server_method())) {
        if (!FContext || SSL_CTX_set_min_proto_version(FContext.get(), TLS1_2_VERSION) != 1 ||
            SSL_CTX_use_certificate_chain_file(FContext.get(), certFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(FContext.get(), keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("faulty server: cannot load the certificate");
        FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (FListener < 0 ||
            ::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(FListener, 16) != 0 ||
            ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (FListener >= 0)
                ::close(FListener);
            throw std::runtime_error("faulty server: cannot listen on 127.0.0.1");
        }
        FPort = ntohs(address.sin_port);
        FStopEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        FThread = std::thread([this] { Accept(); });
    }

    ~TImpl() {
        {
            std::lock_guard lock(FMutex);
            FStopping = true;
        }
        FWake.notify_all();
        const std::uint64_t one = 1;
        (void)!::write(FStopEvent, &one, sizeof one);
        FThread.join();
        for (std::thread& connection : FConnections)
            connection.join();
        ::close(FListener);
        ::close(FStopEvent);
    }

    int Port() const { return FPort; }
    int Requests() const { return FRequests.load(); }

private:
    // Waits until fd is readable or the server stops; false when it stops.
    bool WaitReadable(int fd) {
        pollfd watched[2] = {{fd, POLLIN, 0}, {FStopEvent, POLLIN, 0}};
        while (true) {
            if (::poll(watched, 2, -1) < 0)
                return false;
            if (watched[1].revents != 0)
                return false;
            if (watched[0].revents != 0)
                return true;
        }
    }

    void Accept() {
        while (WaitReadable(FListener)) {
            const int client = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            FConnections.emplace_back([this, client] { Serve(client); });
        }
    }

    void Serve(int client) {
        if (FFault == TServerFault::StalledHandshake) {
            WaitUntilStopped();
            ::close(client);
            return;
        }
        // A client that stalls half-way through a record holds its thread
        // this long at most.
        timeval most{10, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &most, sizeof most);
        std::unique_ptr<SSL, TSslDeleter> ssl(SSL_new(FContext.get()));
        SSL_set_fd(ssl.get(), client);
        bool whole = WaitReadable(client) && SSL_accept(ssl.get()) == 1;
        std::string bytes;
        char buffer[16384];
        while (whole && !WholeRequest(bytes)) {
            // A record may already wait inside OpenSSL with nothing on the socket.
            if (SSL_pending(ssl.get()) == 0 && !WaitReadable(client)) {
                whole = false;
                break;
            }
            const int read = SSL_read(ssl.get(), buffer, sizeof buffer);
            if (read <= 0) {
                whole = false;
                break;
            }
            bytes.append(buffer, static_cast<std::size_t>(read));
        }
        if (whole) {
            ++FRequests;
            if (FFault == TServerFault::SilentAfterRequest)
                WaitUntilStopped();
        }
        // A reset, not an orderly end.
        linger hard{1, 0};
        ::setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(client);
    }

    void WaitUntilStopped() {
        std::unique_lock lock(FMutex);
        FWake.wait(lock, [this] { return FStopping; });
    }

    TServerFault FFault;
    std::unique_ptr<SSL_CTX, TContextDeleter> FContext;
    int FListener = -1;
    int FStopEvent = -1;
    int FPort = 0;
    std::atomic<int> FRequests{0};
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FStopping = false;
    std::thread FThread;
    std::list<std::thread> FConnections; // touched by the accepting thread only, until it ends
};

TFaultyServer::TFaultyServer(TServerFault fault, const std::string& certFile,
                             const std::string& keyFile)
    : FImpl(std::make_unique<TImpl>(fault, certFile, keyFile)) {}

TFaultyServer::~TFaultyServer() = default;

int TFaultyServer::Port() const {
    return FImpl->Port();
}

std::string TFaultyServer::Host() const {
    return "127.0.0.1:" + std::to_string(FImpl->Port());
}

int TFaultyServer::Requests() const {
    return FImpl->Requests();
}

} // namespace tobrel::test
