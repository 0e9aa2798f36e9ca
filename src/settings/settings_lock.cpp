/*
 * Takes an exclusive flock on "<settings file>.lock", creating it with mode 0600 if needed; the
 * destructor's close releases the lock.
 */
#include "settings/settings_lock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tobrel {

TSettingsLock::TSettingsLock(const std::string& settingsFile) {
    const std::string path = settingsFile + ".lock";
    FFd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (FFd < 0)
        return;
    // Only a signal interruption retries; any other failure gives up the lock.
    while (::flock(FFd, LOCK_EX) != 0) {
        if (errno == EINTR)
            continue;
        ::close(FFd);
        FFd = -1;
        return;
    }
}

TSettingsLock::~TSettingsLock() {
    if (FFd >= 0)
        ::close(FFd);
}

} // namespace tobrel
