#pragma once

#include <string>
#include <string_view>

namespace tobrel {

// Value of a name in a form-encoded token answer ("a=1&b=2"): the rest of the
// first line (after "&" became a line break) that begins with the name and
// "=", the name compared without regard to case. Values are taken as they
// stand; a missing name gives an empty value.
std::string TokenAnswerValue(std::string_view body, std::string_view name);

// Token values must stay inside the unreserved set (A-Z a-z 0-9 - . _ ~),
// since they go into headers and into the authorise URL as they are.
bool IsPlainTokenValue(std::string_view value);

// "%" and two hexadecimal digits become that byte; everything else, "+"
// included, stays as it is.
std::string PercentDecode(std::string_view text);

} // namespace tobrel
