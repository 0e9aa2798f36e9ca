#include "bulletin/record_helpers.h"

#include <vector>

#include "common/log_files.h"
#include "common/text_encoding.h"

namespace tobrel {

void CutFirstField(std::string& line, std::string& field) {
    const std::size_t comma = line.find(',');
    if (comma == std::string::npos) {
        field = std::move(line);
        line.clear();
        return;
    }
    field = line.substr(0, comma);
    line.erase(0, comma + 1);
}

TDateTime StrToDateTimeEx2(const std::string& text) {
    // The stamp is 14 characters, not 14 bytes: a character of several bytes
    // counts once and is never cut. A character starts at every byte that
    // does not continue a UTF-8 sequence.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i == 0 || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    if (starts.size() != 14)
        return 0;
    starts.push_back(text.size());
    static constexpr struct {
        std::size_t start, length;
    } kParts[6] = {{0, 4}, {4, 2}, {6, 2}, {8, 2}, {10, 2}, {12, 2}};
    int values[6];
    for (int i = 0; i < 6; ++i) {
        const std::size_t from = starts[kParts[i].start];
        const std::string part =
            text.substr(from, starts[kParts[i].start + kParts[i].length] - from);
        long long v = 0;
        if (!TryStrToInt(part, v)) {
            WriteErrorLog("StrToDateTimeEx2", "'" + part + "' is not a valid integer value");
            return 0;
        }
        values[i] = static_cast<int>(v);
    }
    if (!IsValidDateTime(values[0], values[1], values[2], values[3], values[4], values[5]))
        return 0;
    return EncodeDateTime(values[0], values[1], values[2], values[3], values[4], values[5]);
}

} // namespace tobrel
