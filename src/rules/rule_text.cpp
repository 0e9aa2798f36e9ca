/*
 * Parses the text forms of rules and writes magnitudes back. SplitRuleList cuts a list at an ASCII
 * comma or an ideographic comma and trims each piece with Trimmed, which strips ASCII blanks, tabs
 * and U+3000 from both ends; ReadRuleIntensity and ReadRuleMagnitude trim their input the same
 * way. Magnitudes are held as whole tenths, and MagnitudeText turns them back into one-decimal
 * text.
 */
#include "rules/rule_text.h"

#include "bulletin/intensity_class.h"

namespace tobrel {

namespace {

constexpr std::string_view WideSpace = "\xE3\x80\x80";    // U+3000
constexpr std::string_view WideComma = "\xE3\x80\x81";    // 、

std::string_view Trimmed(std::string_view text) {
    // The loop runs until no end holds a blank, so a mixed run of spaces, tabs and U+3000 is
    // peeled off whole.
    for (;;) {
        if (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        else if (text.starts_with(WideSpace))
            text.remove_prefix(WideSpace.size());
        else if (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.remove_suffix(1);
        else if (text.ends_with(WideSpace))
            text.remove_suffix(WideSpace.size());
        else
            return text;
    }
}

} // namespace

std::vector<std::string> SplitRuleList(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // i runs up to text.size() inclusive, and the end counts as a separator one wide, so the last
    // piece is closed too; "a、,b" gives "a" and "b", the empty piece between being dropped.
    for (std::size_t i = 0; i <= text.size();) {
        std::size_t width = 0;
        if (i == text.size() || text[i] == ',')
            width = 1;
        else if (text.substr(i).starts_with(WideComma))
            width = WideComma.size();
        if (width == 0) {
            ++i;
            continue;
        }
        const std::string_view piece = Trimmed(text.substr(start, i - start));
        if (!piece.empty())
            pieces.emplace_back(piece);
        i += width;
        start = i;
    }
    return pieces;
}

std::optional<int> ReadRuleIntensity(std::string_view text) {
    text = Trimmed(text);
    if (const std::optional<int> rank = ReadIntensityClass(text))
        return rank;
    // When the class form does not read, the text is compared with the words of each rank from 1
    // to IntensityRanks.
    for (int rank = 1; rank <= IntensityRanks; ++rank)
        if (text == IntensityWords(rank))
            return rank;
    return std::nullopt;
}

std::optional<int> ReadRuleMagnitude(std::string_view text) {
    text = Trimmed(text);
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view decimal =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    auto digits = [](std::string_view part) {
        return part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    // One or two whole digits and at most one decimal digit: "6.5" reads, while "6." (no decimal),
    // ".5" (no whole), "6.55" and "123" are refused.
    if (whole.empty() || whole.size() > 2 || !digits(whole) ||
        (point != std::string_view::npos && (decimal.size() != 1 || !digits(decimal))))
        return std::nullopt;
    int tenths = 0;
    for (const char c : whole)
        tenths = tenths * 10 + (c - '0');
    // "6.5" gives 6 × 10 + 5 = 65; "10" gives 100, and "10.1" gives 101, refused below.
    tenths = tenths * 10 + (decimal.empty() ? 0 : decimal[0] - '0');
    if (tenths > 100)
        return std::nullopt;
    return tenths;
}

std::string MagnitudeText(int tenths) {
    // 65 gives "6.5" and 50 gives "5.0".
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

} // namespace tobrel
