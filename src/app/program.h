#pragma once

namespace tobrel {

// The whole run: the single-instance rule, the three windows in their order,
// the message loop, and the teardown in reverse order that brings the
// settings into Tobrel.ini. Returns the process's exit code.
int RunProgram(int argc, char* argv[]);

} // namespace tobrel
