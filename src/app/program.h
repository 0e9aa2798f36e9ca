#pragma once

#include <string>

namespace tobrel {

// The whole run: the single-instance rule, the three windows in their order,
// the message loop, and the teardown in reverse order that brings the
// settings into Tobrel.ini. Returns the process's exit code. installBinDir is
// the install prefix's bin folder: an executable there keeps its files in the
// XDG folders, one anywhere else beside itself.
int RunProgram(int argc, char* argv[], const std::string& installBinDir);

} // namespace tobrel
