/*
 * Reads split information-record fields by their 1-based number, splits pieces on one character,
 * and maps one-character marks to kinds and enums. Short or unexpected input gives an empty or
 * default value instead of failing.
 */
#include "bulletin/info_fields.h"

namespace tobrel {

const std::string& InfoField(const std::vector<std::string>& fields, std::size_t n) {
    static const std::string none;
    // Field 0 also reads as empty, since numbering starts at 1.
    return n >= 1 && n <= fields.size() ? fields[n - 1] : none;
}

std::vector<std::string> SplitPieces(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        // On the last piece end is npos, so the count wraps to a huge value that substr clamps to
        // the rest of the text. An empty text gives one empty piece.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

const std::string& PieceAt(const std::vector<std::string>& pieces, std::size_t index) {
    static const std::string none;
    return index < pieces.size() ? pieces[index] : none;
}

int ReadInfoKind(const std::string& text, char last) {
    // ReadInfoKind("4", '4') gives 4, while "5" and "04" give 0.
    return text.size() == 1 && text[0] >= '1' && text[0] <= last ? text[0] - '0' : 0;
}

TInfoStatus ReadInfoStatus(const std::string& text) {
    if (text == "1")
        return TInfoStatus::Drill;
    if (text == "2")
        return TInfoStatus::Test;
    return TInfoStatus::Real;
}

TInfoType ReadInfoType(const std::string& text) {
    if (text == "1")
        return TInfoType::Correction;
    if (text == "2")
        return TInfoType::Cancellation;
    return TInfoType::Issued;
}

} // namespace tobrel
