#pragma once

#include <string>
#include <string_view>

namespace tobrel {

// A decimal number with a full stop as the decimal point: optional sign,
// digits, optional fraction and exponent, with blanks around it ignored; no
// "nan" or "inf". False for anything else.
bool TryStrToFloat(std::string_view text, double& value);

// value with one digit after the decimal point ("%1.1f"), a half rounded away
// from zero in the number's decimal form.
std::string FormatFixed1(double value);

// Rounds to the nearest whole number, a half to the even neighbour.
double RoundHalfEven(double value);

// A whole number in plain decimal, without a fraction ("%.0f").
std::string FormatWhole(double value);

} // namespace tobrel
