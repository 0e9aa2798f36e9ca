#include "link/instance_lock.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "common/log_files.h"
#include "link/link_protocol.h"

namespace tobrel {

TInstanceLock::~TInstanceLock() {
    Release();
}

TInstanceLock::TResult TInstanceLock::Acquire(const std::string& runtimeFolder,
                                              const char* name) {
    Release();
    const std::string path = runtimeFolder + "/" + (name ? name : InstanceLockName);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        WriteErrorLog("TInstanceLock.Acquire", "cannot open " + path + ": " + std::strerror(errno));
        return lrFailed;
    }
    int result;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return lrHeldElsewhere;
        WriteErrorLog("TInstanceLock.Acquire", "cannot lock " + path + ": " + std::strerror(error));
        return lrFailed;
    }
    FFd = fd;
    return lrAcquired;
}

void TInstanceLock::WriteOwner(const std::string& text) {
    if (FFd < 0)
        return;
    if (::ftruncate(FFd, 0) != 0)
        return;
    [[maybe_unused]] const ssize_t n = ::pwrite(FFd, text.data(), text.size(), 0);
}

std::string TInstanceLock::ReadOwner(const std::string& runtimeFolder) {
    const std::string path = runtimeFolder + "/" + InstanceLockName;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return {};
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n <= 0)
        return {};
    std::string text(buffer, static_cast<std::size_t>(n));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

void TInstanceLock::Release() {
    if (FFd >= 0)
        ::close(FFd); // closing the only descriptor drops the lock
    FFd = -1;
}

bool ShouldStart(TInstanceLock& lock, const std::string& runtimeFolder, bool hasArgument) {
    if (runtimeFolder.empty())
        return true;
    return lock.Acquire(runtimeFolder) != TInstanceLock::lrHeldElsewhere || hasArgument;
}

} // namespace tobrel
