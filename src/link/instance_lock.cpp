#include "link/instance_lock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

namespace {

// Whether /proc/locks lists a flock on the file of that device and inode;
// nothing when the list cannot be read.
std::optional<bool> ListedFlock(dev_t device, ino_t inode) {
    std::ifstream locks("/proc/locks");
    if (!locks)
        return std::nullopt;
    char wanted[64];
    std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(device), minor(device),
                  static_cast<unsigned long long>(inode));
    std::string line;
    while (std::getline(locks, line)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 00:1f:5678 0 EOF"; a waiter's line has "->".
        std::istringstream words(line);
        std::string number, kind, mode, access, pid, where;
        words >> number >> kind;
        if (kind == "->")
            continue;
        words >> mode >> access >> pid >> where;
        if (kind == "FLOCK" && where == wanted)
            return true;
    }
    return false;
}

} // namespace

bool TInstanceLock::HeldNow(const std::string& runtimeFolder) {
    const std::string path = runtimeFolder + "/" + InstanceLockName;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false; // no Tobrel has run in this session
    struct stat info {};
    bool held = false;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        if (const std::optional<bool> listed = ListedFlock(info.st_dev, info.st_ino))
            held = *listed;
        else if (::flock(fd, LOCK_SH | LOCK_NB) != 0)
            held = errno == EWOULDBLOCK;
    }
    ::close(fd); // drops a shared lock taken above
    return held;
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
