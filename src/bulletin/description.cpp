#include "bulletin/description.h"

#include <string_view>

namespace tobrel {

namespace {

constexpr std::string_view Ellipsis = "…";

std::size_t CodePoints(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

std::string WithoutCarriageReturns(const std::string& piece) {
    std::string out;
    out.reserve(piece.size());
    for (std::size_t i = 0; i < piece.size(); ++i)
        if (piece[i] != '\r' || i + 1 >= piece.size() || piece[i + 1] != '\n')
            out += piece[i];
    return out;
}

} // namespace

std::string DescriptionText(const TDescription& description) {
    std::string text;
    for (const std::string& piece : description)
        text += WithoutCarriageReturns(piece);
    return text;
}

std::string FitDescription(const TDescription& description, std::size_t limit) {
    std::string text;
    std::size_t used = 0;
    for (const std::string& entry : description) {
        const std::string piece = WithoutCarriageReturns(entry);
        const std::size_t length = CodePoints(piece);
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
