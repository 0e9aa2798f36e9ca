#pragma once

#include <iosfwd>
#include <string>

#include "services/common/conversing_destination.h"

namespace tobrel {

class TIniFile;

// "tobrel authorize x": X's PIN flow in the terminal. The address to open is
// written to out, the PIN read from in (one line); the tokens go into the
// settings file (under its lock, the secret scrambled) as the window stores
// them. Exit status 0 authorised; 1 a step failed (the reason on err).
int AuthorizeX(const std::string& settingsFile, std::istream& in, std::ostream& out,
               std::ostream& err, bool terminalInput);

// The connection test of X with the stored tokens: the account the service
// names (API v2) or that the tokens are taken (API v1.1), or the reason it
// failed.
TConnectionCheck CheckX(const TIniFile& ini);

} // namespace tobrel
