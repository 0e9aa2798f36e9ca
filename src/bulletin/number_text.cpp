/*
 * Converts between text and doubles for the bulletin wording, and none of these functions throws.
 * TryStrToFloat checks a strict decimal grammar by hand and only then parses with std::from_chars;
 * failure is reported as false. FormatFixed1 and FormatWhole print through snprintf, with an empty
 * string on failure. RoundHalfEven rounds a half to the even neighbour.
 */
#include "bulletin/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tobrel {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

bool TryStrToFloat(std::string_view text, double& value) {
    // Only spaces are trimmed; tabs or other blanks make the text fail.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    // The hand scan runs first so that forms from_chars itself would take, such as "inf" or "nan",
    // never reach it. digits counts integer and fraction digits together, so ".5" and "5." pass
    // while "." or "-" fail.
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    const std::size_t mantissaStart = i;
    std::size_t digits = 0;
    while (i < n && IsDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && IsDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        std::size_t exponentDigits = 0;
        while (i < n && IsDigit(text[i])) {
            ++i;
            ++exponentDigits;
        }
        // "1e" and "1e+" fail.
        if (exponentDigits == 0)
            return false;
    }
    // Any trailing character fails the whole text: "3.2m" is false.
    if (i != n)
        return false;
    // from_chars takes no "+"; the sign is applied here.
    double magnitude = 0;
    const auto result = std::from_chars(text.data() + mantissaStart, text.data() + n, magnitude,
                                        std::chars_format::general);
    // An exponent out of range, such as "1e999", fails here.
    if (result.ec != std::errc() || result.ptr != text.data() + n || !std::isfinite(magnitude))
        return false;
    // The sign is re-applied only for a leading "-".
    value = (mantissaStart > 0 && text[0] == '-') ? -magnitude : magnitude;
    return true;
}

std::string FormatFixed1(double value) {
    // Round the number as it reads in decimal, a half away from zero: 1.25
    // gives 1.3 and 1.15 gives 1.2, although neither is exact in binary.
    if (std::isfinite(value) && std::fabs(value) < 1e14) {
        char digits[64];
        // Printing value*10 with 15 significant digits drops binary noise. For 1.25, this gives
        // "12.5", which rounds to 13 and becomes 1.3. The 1e14 bound keeps value*10 within those
        // 15 digits.
        std::snprintf(digits, sizeof digits, "%.15g", value * 10.0);
        value = std::round(std::strtod(digits, nullptr)) / 10.0;
    }
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, "%1.1f", value);
    if (length < 0)
        return {};
    // snprintf returns the length it needed, so very large values are printed again into a string
    // of that size.
    if (static_cast<std::size_t>(length) < sizeof buffer)
        return std::string(buffer, static_cast<std::size_t>(length));
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%1.1f", value);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

double RoundHalfEven(double value) {
    const double floor = std::floor(value);
    const double fraction = value - floor;
    double rounded = floor;
    // For 2.5 the floor 2 is even and the result stays 2, while 3.5 gives 4. For -2.5 the floor is
    // -3, fmod gives -1, and the result is -2.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0))
        rounded = floor + 1.0;
    return rounded;
}

std::string FormatWhole(double value) {
    char buffer[400];
    // 400 bytes hold %.0f of any finite double; a longer result returns empty.
    const int length = std::snprintf(buffer, sizeof buffer, "%.0f", value);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof buffer)
        return {};
    return std::string(buffer, static_cast<std::size_t>(length));
}

} // namespace tobrel
