#pragma once

#include <cstddef>
#include <string>

namespace tobrel {

// The composed text as Misskey, Mastodon and Bluesky get it: CR LF and a lone
// CR become LF (their clients show a CR as a glyph or drop it).
std::string WithLfBreaks(const std::string& text);

// The text without the white space and line breaks at either end, as
// JavaScript's String.prototype.trim leaves it (a Misskey server keeps a
// note's text so): tab, vertical tab, form feed, space, no-break space, the
// byte order mark, every other space separator (the ideographic space among
// them), LF, CR and the line and paragraph separators.
std::string JavaScriptTrim(const std::string& text);

// The number of extended grapheme clusters of a UTF-8 text; a byte that is
// not valid UTF-8 counts as one.
std::size_t GraphemeCount(const std::string& text);

// The length X gives a post's text, which must be at most 280: NFC
// normalised, every http:// or https:// address counts 23, a character of
// Latin, Greek, Cyrillic and the like (up to U+10FF, and the general
// punctuation of U+2000-U+200D, U+2010-U+201F, U+2032-U+2037) counts 1 and
// every other character 2 (Japanese, emoji).
std::size_t XWeightedLength(const std::string& text);
inline constexpr std::size_t XMaxWeightedLength = 280;

// The text if it has at most limit graphemes; otherwise its first limit - 1
// graphemes followed by "…".
std::string CutToGraphemes(const std::string& text, std::size_t limit);

// The text cut at a whole grapheme so that length(text) is at most limit,
// ending in "…" when it was cut; the text itself when it fits. length
// measures as the service does (UTF-16 code units for Telegram, code points
// for a Discord thread's name).
std::string CutToLength(const std::string& text, std::size_t limit,
                        std::size_t (*length)(const std::string& text));

// The number of Unicode code points of a UTF-8 text; a byte that is not valid
// UTF-8 counts as one.
std::size_t CodePointCount(const std::string& text);

// The text with every occurrence of secret replaced by "(hidden)", for a
// message that may repeat what a request carried (a token in its path).
std::string WithoutSecret(std::string text, const std::string& secret);

// A message taken from a server's answer, fit for one log line: control
// characters become spaces, and it ends after at most 200 bytes (never
// inside a UTF-8 sequence).
std::string LogSafe(const std::string& text);

// The whole content of a file; false when it cannot be read.
bool ReadFileBytes(const std::string& fileName, std::string& bytes);

} // namespace tobrel
