#pragma once

#include <string>
#include <string_view>

namespace tobrel {

// UTF-8 <-> UTF-16. Broken UTF-8 sequences become U+FFFD; lone surrogates
// become U+FFFD on the way back. Nothing throws.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Length of a UTF-8 text in UTF-16 code units (a character outside the BMP counts 2).
std::size_t Utf16Length(std::string_view utf8);

// Windows-31J (code page 932) <-> UTF-8 through iconv. A byte sequence that is
// not valid CP932 becomes U+FFFD and the rest of the text is still converted;
// a character that CP932 lacks becomes "?".
std::string Cp932ToUtf8(std::string_view cp932);
std::string Utf8ToCp932(std::string_view utf8);

// Comparison of item names and keys: ASCII letters without regard to case,
// every other byte as it is.
bool SameText(std::string_view a, std::string_view b);
std::string AsciiLower(std::string_view s);

// Decimal integer of the whole text (optional sign, no spaces); false otherwise.
bool TryStrToInt(std::string_view text, long long& value);

// A text fit for one log line: control characters become spaces, and a text
// longer than most bytes is cut there (never inside a UTF-8 sequence) and
// ends in "…".
std::string LogLineText(std::string_view text, std::size_t most);

} // namespace tobrel
