#pragma once

#include <iosfwd>
#include <string>

namespace tobrel {

// "--version" and "--help" as the first argument print their text to out and
// ask for an exit with code 0; true then. Any other argument is left to the
// single-instance rule.
bool HandleInformationArgument(int argc, char* argv[], std::ostream& out);

// The name and version ("Tobrel 1.0"), the copyright, the licence, the
// maintainer and, when the project has one, the home page; one line each.
std::string VersionText();

} // namespace tobrel
