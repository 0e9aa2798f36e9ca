#pragma once

#include <string>

namespace tobrel {

// One feed per session: the feed holds a write lock on
// <runtime folder>/tobrel-feed.lock for its whole life. The lock is an
// open-file-description lock (F_OFD_SETLK), so that another process can ask
// whether it is held (F_OFD_GETLK) without ever taking it, whatever the
// holder's name and however far it has started. The kernel drops it when
// the feed ends, also on a crash.
class TFeedLock {
  public:
    enum TResult { flAcquired, flHeldElsewhere, flFailed };

    TFeedLock() = default;
    ~TFeedLock();
    TFeedLock(const TFeedLock&) = delete;
    TFeedLock& operator=(const TFeedLock&) = delete;

    // Tries once, without waiting; flFailed says why in error.
    TResult Acquire(const std::string& runtimeFolder, std::string& error);
    bool Held() const { return FFd >= 0; }

  private:
    int FFd = -1;
};

// Whether a feed holds the lock in runtimeFolder, asked without taking it.
// flsUnknown (with the reason in error) when the file is there but cannot
// be asked.
enum TFeedLockState { flsFree, flsHeld, flsUnknown };
TFeedLockState FeedLockState(const std::string& runtimeFolder, std::string& error);

} // namespace tobrel
