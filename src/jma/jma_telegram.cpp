#include "jma/jma_telegram.h"

#include <algorithm>
#include <vector>

namespace tobrel {

namespace {

std::vector<std::string_view> Tokens(std::string_view text) {
    std::vector<std::string_view> tokens;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() &&
               (text[pos] == ' ' || text[pos] == '\n' || text[pos] == '\r' || text[pos] == '\t'))
            ++pos;
        const std::size_t start = pos;
        while (pos < text.size() && text[pos] != ' ' && text[pos] != '\n' && text[pos] != '\r' &&
               text[pos] != '\t')
            ++pos;
        if (pos > start)
            tokens.push_back(text.substr(start, pos - start));
    }
    return tokens;
}

bool AllDigits(std::string_view token, std::size_t count) {
    if (token.size() != count)
        return false;
    for (char c : token)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool StartsWith(std::string_view token, std::string_view prefix) {
    return token.substr(0, prefix.size()) == prefix;
}

// An intensity of the EBI block ("01" .. "04", "5-" .. "6+", "07") as a class;
// empty for "00", "//" and anything else.
std::string EstimateClass(std::string_view code) {
    for (const char* klass : {"5-", "5+", "6-", "6+"})
        if (code == klass)
            return klass;
    if (code.size() == 2 && code[0] == '0' && code[1] >= '1' && code[1] <= '7' && code[1] != '5' &&
        code[1] != '6')
        return std::string(1, code[1]);
    return {};
}

} // namespace

TJmaTelegram ReadJmaTelegram(std::string_view text) {
    TJmaTelegram result;
    const std::vector<std::string_view> tokens = Tokens(text);
    // aa bb nn: the telegram's type, the issuing office, the drill and test identifier.
    if (tokens.size() >= 3 && AllDigits(tokens[0], 2) && AllDigits(tokens[1], 2) &&
        AllDigits(tokens[2], 2))
        result.DrillCode = std::string(tokens[2]);

    // The hypocentre line follows the "JN" token of the event line:
    // kkk nddd edddd hhh mm ss RKnnnnn RTnnnnn RCnnnnn.
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (!StartsWith(tokens[i], "JN") || i == 0 || !StartsWith(tokens[i - 1], "JD"))
            continue;
        if (i + 1 < tokens.size() && AllDigits(tokens[i + 1], 3))
            result.EpicentreCode = std::string(tokens[i + 1]);
        for (std::size_t j = i + 1; j < tokens.size() && j <= i + 8; ++j) {
            if (StartsWith(tokens[j], "RK") && tokens[j].size() == 7) {
                if (tokens[j][2] >= '0' && tokens[j][2] <= '9')
                    result.AccuracyCode = std::string(1, tokens[j][2]);
                break;
            }
        }
        break;
    }

    // EBI, then groups of four: fff Se1e2e3e4 hhmmss y1y2; y1 is 1 for a warning.
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i] != "EBI")
            continue;
        for (std::size_t j = i + 1; j + 3 < tokens.size() && AllDigits(tokens[j], 3); j += 4) {
            const std::string_view flags = tokens[j + 3];
            if (!StartsWith(tokens[j + 1], "S") || flags.size() != 2)
                break;
            const std::string code(tokens[j]);
            bool seen = false;
            for (std::size_t k = 0; k + 3 <= result.WarnedAreas.size(); k += 3)
                seen = seen || result.WarnedAreas.compare(k, 3, code) == 0;
            if (flags[0] == '1' && !seen)
                result.WarnedAreas += code;
            const std::string_view bounds = tokens[j + 1];
            if (bounds.size() == 5) {
                std::string klass = EstimateClass(bounds.substr(1, 2));
                const bool open = klass.empty() && bounds.substr(1, 2) == "//";
                if (klass.empty())
                    klass = EstimateClass(bounds.substr(3, 2));
                const bool estimated = std::any_of(
                    result.AreaEstimates.begin(), result.AreaEstimates.end(),
                    [&](const TAreaIntensity& area) { return area.Code == code; });
                if (!klass.empty() && !estimated) {
                    result.AreaEstimates.push_back({code, "", klass});
                    if (open)
                        result.OpenEstimateCodes.push_back(code);
                }
            }
        }
        break;
    }
    return result;
}

std::string IntensityWords(std::string_view code) {
    static const struct {
        std::string_view Code;
        std::string_view Words;
    } table[] = {{"0", "0"},     {"1", "1"},     {"2", "2"},     {"3", "3"},     {"4", "4"},
                 {"5-", "5弱"},  {"5+", "5強"},  {"6-", "6弱"},  {"6+", "6強"},  {"7", "7"},
                 {"5弱", "5弱"}, {"5強", "5強"}, {"6弱", "6弱"}, {"6強", "6強"}, {"01", "1"},
                 {"02", "2"},    {"03", "3"},    {"04", "4"},    {"07", "7"},    {"00", "0"}};
    for (const auto& row : table)
        if (row.Code == code)
            return std::string(row.Words);
    return {};
}

} // namespace tobrel
