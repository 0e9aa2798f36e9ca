#pragma once

#include <string>

#include "link/instance_lock.h"

namespace tobrel {

// The exit status of a start refused because another Tobrel runs on the same
// settings: the service manager does not start it again.
constexpr int RefusedStartStatus = 3;

// The program without a display: the same settings, folders, sibling link,
// feed, destinations and logs as the desktop program, with Qt's core only
// (no window, no tray). The log page's lines go to standard error. SIGTERM
// and SIGINT end it as "終了" does; SIGHUP and the command line's message
// take the settings file's accounts in anew. instanceLock is held already.
int RunHeadless(int argc, char* argv[], const std::string& runtimeFolder,
                const std::string& installBinDir, TInstanceLock& instanceLock);

} // namespace tobrel
