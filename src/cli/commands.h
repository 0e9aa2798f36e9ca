#pragma once

#include <iosfwd>
#include <string>

namespace tobrel {

// Whether the first argument names one of the set-up commands below rather
// than a run of the program.
bool IsCommand(int argc, char* argv[]);

// The set-up commands, run without Qt and without a display:
//   account list | account set SECTION KEY=VALUE… | account add SERVICE |
//   account remove SECTION | check [SECTION…] | status [--json]
// Each reads and writes Tobrel.ini (atomically, under its lock) by the same
// rules as the options window and tells a running Tobrel to take the change.
// Exit status: 0 done; 1 a check failed; 2 bad input (nothing written).
// status: 0 all is well, 1 an account or the feed is in trouble, 2 no
// Tobrel runs (status_command.h).
int RunCommand(int argc, char* argv[], const std::string& installBinDir);

// The same with the settings file, the runtime folder and the streams given
// (tests). runtimeFolder empty: no running program is told.
int RunCommand(int argc, char* argv[], const std::string& settingsFile,
               const std::string& runtimeFolder, std::istream& in, std::ostream& out,
               std::ostream& err, bool terminalInput);

} // namespace tobrel
