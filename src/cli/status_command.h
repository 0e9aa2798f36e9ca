#pragma once

#include <iosfwd>
#include <string>

namespace tobrel {

// "tobrel status [--json]": what the Tobrel running in runtimeFolder tells
// in its state file, with its feed's status file beside it. Exit status: 0
// all is well; 1 an account switched on failed its last try, the feed
// Tobrel is to run is down, or the state cannot be read; 2 no Tobrel runs.
int StatusCommand(const std::string& runtimeFolder, bool json, std::ostream& out, std::ostream& err,
                  long long nowMs);

} // namespace tobrel
