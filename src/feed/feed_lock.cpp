/*
 * Guards one feed per runtime folder with an open-file-description write lock on the lock file.
 * Acquire opens or creates the file and takes the lock without waiting. It keeps the descriptor in
 * FFd until the destructor or a later Acquire closes it. FeedLockState opens the same path
 * read-only and only asks whether a conflicting lock exists. Both go through WholeFileWriteLock
 * and the EINTR-retrying Fcntl, so holder and asker describe the same byte range.
 */
#include "feed/feed_lock.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "feed/feed_status.h"

namespace tobrel {

namespace {

// Covering the file from offset 0 to its end means the holder and the asker always test the same
// range, whatever the file's size.
struct flock WholeFileWriteLock() {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // to the end, however long
    return lock;
}

// Retries only a call cut short by a signal; any other failure is returned at once, with errno as
// fcntl left it.
int Fcntl(int fd, int command, struct flock& lock) {
    int result;
    do
        result = ::fcntl(fd, command, &lock);
    while (result != 0 && errno == EINTR);
    return result;
}

std::string LockPath(const std::string& runtimeFolder) {
    return runtimeFolder + "/" + FeedLockName;
}

} // namespace

TFeedLock::~TFeedLock() {
    if (FFd >= 0)
        ::close(FFd); // the only descriptor of its description: the lock goes
}

TFeedLock::TResult TFeedLock::Acquire(const std::string& runtimeFolder, std::string& error) {
    const std::string path = LockPath(runtimeFolder);
    // O_NOFOLLOW refuses a symbolic link as the last part of the path, and O_CLOEXEC keeps a
    // started program from inheriting the descriptor and with it the lock.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return flFailed;
    }
    struct flock lock = WholeFileWriteLock();
    if (Fcntl(fd, F_OFD_SETLK, lock) != 0) {
        const int code = errno;
        ::close(fd);
        // Both codes mean another open description already holds a conflicting lock, so no error
        // text is set.
        if (code == EAGAIN || code == EACCES)
            return flHeldElsewhere;
        error = "cannot lock " + path + ": " + std::strerror(code);
        return flFailed;
    }
    // An earlier descriptor is closed only once the new lock is held.
    if (FFd >= 0)
        ::close(FFd);
    FFd = fd;
    return flAcquired;
}

TFeedLockState FeedLockState(const std::string& runtimeFolder, std::string& error) {
    const std::string path = LockPath(runtimeFolder);
    // Read-only, never created, never a FIFO waited on: asking takes nothing.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            return flsFree; // no feed has run in this session
        error = "cannot open " + path + ": " + std::strerror(errno);
        return flsUnknown;
    }
    struct stat info {};
    struct flock lock = WholeFileWriteLock();
    TFeedLockState state = flsUnknown;
    // A directory, device or other non-regular file at the path gives flsUnknown rather than an
    // answer.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        error = path + " is not a regular file";
    else if (Fcntl(fd, F_OFD_GETLK, lock) != 0)
        error = "cannot ask " + path + ": " + std::strerror(errno);
    else
        state = lock.l_type == F_UNLCK ? flsFree : flsHeld;
    ::close(fd);
    return state;
}

} // namespace tobrel
