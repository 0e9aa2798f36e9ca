#include "twitter/token_answer.h"

#include "common/text_encoding.h"

namespace tobrel {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::string TokenAnswerValue(std::string_view body, std::string_view name) {
    // "&", CR and LF all end a line.
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find_first_of("&\r\n", start);
        if (end == std::string_view::npos)
            end = body.size();
        const std::string_view line = body.substr(start, end - start);
        if (line.size() > name.size() && line[name.size()] == '=' &&
            SameText(line.substr(0, name.size()), name))
            return std::string(line.substr(name.size() + 1));
        start = end + 1;
    }
    return {};
}

bool IsPlainTokenValue(std::string_view value) {
    for (unsigned char c : value) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (!plain)
            return false;
    }
    return true;
}

std::string PercentDecode(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                result += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

} // namespace tobrel
