#pragma once

#include <iosfwd>

namespace tobrel {

// "--version" and "--help" as the first argument print their text to out and
// ask for an exit with code 0; true then. Any other argument is left to the
// single-instance rule.
bool HandleInformationArgument(int argc, char* argv[], std::ostream& out);

// "Tobrel " and the version number.
const char* VersionText();

} // namespace tobrel
