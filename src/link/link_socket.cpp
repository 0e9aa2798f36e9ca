#include "link/link_socket.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "common/log_files.h"

namespace tobrel {

namespace {

bool MakeAddress(const std::string& path, sockaddr_un& address, std::string& error) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        error = "the socket path " + path + " is empty or too long";
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

std::string ErrnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

int BindAt(int fd, const std::string& path, std::string& error) {
    sockaddr_un address;
    if (!MakeAddress(path, address, error))
        return EINVAL;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return 0;
    const int result = errno;
    error = ErrnoText("bind " + path);
    return result;
}

} // namespace

TLinkSocket::~TLinkSocket() {
    Close();
}

bool TLinkSocket::Open(const std::string& path) {
    Close();
    std::string error;
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        WriteErrorLog("TLinkSocket.Open", ErrnoText("socket"));
        return false;
    }
    const int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
        WriteErrorLog("TLinkSocket.Open", ErrnoText("SO_PASSCRED"));
        ::close(fd);
        return false;
    }

    int bindError = BindAt(fd, path, error);
    if (bindError == EADDRINUSE) {
        // Someone holds the path: a running instance or a stale socket. Take
        // it over by binding beside it and renaming over it, so the path
        // never goes missing in between.
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
            WriteErrorLog("TLinkSocket.Open", path + " exists and is not a socket");
            ::close(fd);
            return false;
        }
        const std::string spare = path + "." + std::to_string(::getpid());
        ::unlink(spare.c_str());
        bindError = BindAt(fd, spare, error);
        if (bindError == 0 && ::rename(spare.c_str(), path.c_str()) != 0) {
            error = ErrnoText("rename " + spare + " to " + path);
            ::unlink(spare.c_str());
            bindError = EIO;
        }
    }
    if (bindError != 0) {
        WriteErrorLog("TLinkSocket.Open", error);
        ::close(fd);
        return false;
    }

    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        WriteErrorLog("TLinkSocket.Open", ErrnoText("lstat " + path));
        ::close(fd);
        return false;
    }
    FFd = fd;
    FPath = path;
    FDevice = info.st_dev;
    FInode = info.st_ino;
    return true;
}

void TLinkSocket::Close() {
    if (FFd < 0)
        return;
    struct stat info {};
    if (::lstat(FPath.c_str(), &info) == 0 && info.st_dev == FDevice && info.st_ino == FInode)
        ::unlink(FPath.c_str());
    ::close(FFd);
    FFd = -1;
    FPath.clear();
}

int TLinkSocket::HandlePendingDatagrams(const THandler& handler, int maxCount) {
    int taken = 0;
    while (FFd >= 0 && taken < maxCount) {
        unsigned char data[LinkMessageSize];
        iovec part{data, sizeof data};
        // Room for the credentials and for descriptors someone might attach.
        alignas(cmsghdr) unsigned char
            control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(16 * sizeof(int))];
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;

        const ssize_t got = ::recvmsg(FFd, &message, MSG_DONTWAIT | MSG_TRUNC | MSG_CMSG_CLOEXEC);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                WriteErrorLog("TLinkSocket.HandlePendingDatagrams", ErrnoText("recvmsg"));
            break;
        }
        ++taken;

        bool haveSender = false;
        uid_t sender = 0;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
             header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level != SOL_SOCKET)
                continue;
            if (header->cmsg_type == SCM_CREDENTIALS &&
                header->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
                ucred credentials;
                std::memcpy(&credentials, CMSG_DATA(header), sizeof credentials);
                sender = credentials.uid;
                haveSender = true;
            } else if (header->cmsg_type == SCM_RIGHTS) {
                // Descriptors are never part of a message: close them.
                const std::size_t bytes = header->cmsg_len - CMSG_LEN(0);
                for (std::size_t i = 0; i + sizeof(int) <= bytes; i += sizeof(int)) {
                    int passed;
                    std::memcpy(&passed, CMSG_DATA(header) + i, sizeof passed);
                    ::close(passed);
                }
            }
        }

        if (!haveSender || sender != ::geteuid()) {
            WriteErrorLog("TLinkSocket.HandlePendingDatagrams",
                          haveSender ? "dropped a message from user id " + std::to_string(sender)
                                     : "dropped a message without sender credentials");
            continue;
        }
        const auto decoded = (message.msg_flags & MSG_TRUNC) != 0
                                 ? std::nullopt
                                 : DecodeLinkMessage(data, static_cast<std::size_t>(got));
        if (!decoded) {
            WriteErrorLog("TLinkSocket.HandlePendingDatagrams", "dropped a datagram of " +
                                                                    std::to_string(got) +
                                                                    " bytes; a message has 24");
            continue;
        }
        try {
            handler(*decoded);
        } catch (const std::exception& e) {
            WriteErrorLog("TLinkSocket.HandlePendingDatagrams", e.what());
        } catch (...) {
            WriteErrorLog("TLinkSocket.HandlePendingDatagrams", "unknown failure");
        }
    }
    return taken;
}

bool TLinkSocket::WaitReadable(int timeoutMs) const {
    if (FFd < 0)
        return false;
    pollfd entry{FFd, POLLIN, 0};
    int result;
    do
        result = ::poll(&entry, 1, timeoutMs);
    while (result < 0 && errno == EINTR);
    return result > 0 && (entry.revents & POLLIN) != 0;
}

TLinkSender::~TLinkSender() {
    if (FFd >= 0)
        ::close(FFd);
}

bool TLinkSender::EnsureSocket(std::string& error) {
    if (FFd >= 0)
        return true;
    FFd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (FFd < 0) {
        error = ErrnoText("socket");
        return false;
    }
    return true;
}

bool TLinkSender::Send(const std::string& path, const TLinkMessage& message, std::string& error,
                       int timeoutMs) {
    const auto bytes = EncodeLinkMessage(message);
    return SendRaw(path, bytes.data(), bytes.size(), error, timeoutMs);
}

bool TLinkSender::SendRaw(const std::string& path, const void* data, std::size_t size,
                          std::string& error, int timeoutMs) {
    if (!EnsureSocket(error))
        return false;
    sockaddr_un address;
    if (!MakeAddress(path, address, error))
        return false;
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(FFd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    ssize_t sent;
    do
        sent = ::sendto(FFd, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
                        sizeof address);
    while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        error = ErrnoText("send to " + path);
        return false;
    }
    return true;
}

} // namespace tobrel
