/*
 * Turns a picture's description into plain text, either whole or fitted to a limit counted in code
 * points. FitDescription starts with every area list at full length and renders all entries. While
 * the result is too long, it trims area lists one area at a time, the last entry first, rendering
 * again after each step. Whatever still overruns is then cut between whole pieces.
 */
#include "bulletin/description.h"

#include <string_view>

namespace tobrel {

namespace {

constexpr std::string_view Ellipsis = "…";

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "…", three bytes, counts
// as one.
std::size_t CodePoints(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

// A CR is dropped only when an LF follows it, so CR LF becomes LF and a lone CR stays.
std::string WithoutCarriageReturns(const std::string& piece) {
    std::string out;
    out.reserve(piece.size());
    for (std::size_t i = 0; i < piece.size(); ++i)
        if (piece[i] != '\r' || i + 1 >= piece.size() || piece[i + 1] != '\n')
            out += piece[i];
    return out;
}

// The entries' texts with area list i cut to keep[i] areas.
std::vector<std::string> Render(const TDescription& description,
                                const std::vector<std::size_t>& keep) {
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < description.size(); ++i) {
        const TDescriptionEntry& entry = description[i];
        pieces.push_back(WithoutCarriageReturns(
            entry.Areas && keep[i] < entry.Areas->Count() ? entry.Areas->Text(keep[i])
                                                          : entry.Text));
    }
    return pieces;
}

std::size_t Length(const std::vector<std::string>& pieces) {
    std::size_t length = 0;
    for (const std::string& piece : pieces)
        length += CodePoints(piece);
    return length;
}

} // namespace

std::string DescriptionText(const TDescription& description) {
    std::string text;
    for (const TDescriptionEntry& entry : description)
        text += WithoutCarriageReturns(entry.Text);
    return text;
}

std::string FitDescription(const TDescription& description, std::size_t limit) {
    std::vector<std::size_t> keep;
    for (const TDescriptionEntry& entry : description)
        keep.push_back(entry.Areas ? entry.Areas->Count() : 0);
    std::vector<std::string> pieces = Render(description, keep);
    // The length is checked before i is decremented, so trimming stops as soon as the pieces fit;
    // entries without an area list are passed over.
    for (std::size_t i = description.size(); Length(pieces) > limit && i-- > 0;)
        while (description[i].Areas && keep[i] > 0 && Length(pieces) > limit) {
            --keep[i];
            pieces = Render(description, keep);
        }

    std::string text;
    std::size_t used = 0;
    for (const std::string& piece : pieces) {
        const std::size_t length = CodePoints(piece);
        // The first piece that would overrun ends the text, even when a later piece is short
        // enough. The ellipsis is added only while room is left: with limit 10, used 9 gets "…"
        // for exactly 10, and used 10 gets none.
        if (used + length > limit) {
            if (used < limit)
                text += Ellipsis;
            break;
        }
        text += piece;
        used += length;
    }
    return text;
}

} // namespace tobrel
