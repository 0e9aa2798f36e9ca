#pragma once

#include <string>

namespace tobrel {

// An exclusive flock on "<settings file>.lock" for one read-modify-write of
// the settings file: the running program's saves and the command line's
// changes take turns. Waits for the lock; held for the life of the object.
// A lock that cannot be had at all (a read-only folder) leaves the object
// unlocked: the write goes on as before.
class TSettingsLock {
  public:
    explicit TSettingsLock(const std::string& settingsFile);
    ~TSettingsLock();
    TSettingsLock(const TSettingsLock&) = delete;
    TSettingsLock& operator=(const TSettingsLock&) = delete;

  private:
    int FFd = -1;
};

} // namespace tobrel
