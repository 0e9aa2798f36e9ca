#pragma once

#include <string>

namespace tobrel {

// The mark of a running instance: an exclusive flock on
// <runtime folder>/3F8B82CD-8068-44BA-AF5E-7C98EC504203.lock, held for the
// life of the object (the kernel releases it when the process ends, also on
// a crash).
class TInstanceLock {
  public:
    enum TResult { lrAcquired, lrHeldElsewhere, lrFailed };

    TInstanceLock() = default;
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    // Tries once, without waiting. lrFailed (the file cannot be opened or
    // locked for another reason) is written to the error log. name: another
    // lock in the same folder (the feed's).
    TResult Acquire(const std::string& runtimeFolder, const char* name = nullptr);
    bool Held() const { return FFd >= 0; }
    void Release();
    // Puts text (which kind of program holds the lock, its process id) into
    // the held lock file, for a second start to name.
    void WriteOwner(const std::string& text);
    // What the holder put into the lock file; empty when nothing.
    static std::string ReadOwner(const std::string& runtimeFolder);
    // Whether a program holds the lock in the folder now. Asked through the
    // kernel's list of locks, so the asking takes nothing a start could
    // trip over; where that list cannot be read, a shared lock is tried for
    // a moment instead.
    static bool HeldNow(const std::string& runtimeFolder);

  private:
    int FFd = -1;
};

// The start-up rule: a second start without an argument ends at once; with
// an argument, or when no lock can be had at all, the start goes on.
// runtimeFolder empty: no folder could be had, the start goes on unguarded.
bool ShouldStart(TInstanceLock& lock, const std::string& runtimeFolder, bool hasArgument);

} // namespace tobrel
