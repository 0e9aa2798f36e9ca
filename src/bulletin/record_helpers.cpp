#include "bulletin/record_helpers.h"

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
    if (text.size() != 14)
        return 0;
    static constexpr struct {
        std::size_t start, length;
    } kParts[6] = {{0, 4}, {4, 2}, {6, 2}, {8, 2}, {10, 2}, {12, 2}};
    int values[6];
    for (int i = 0; i < 6; ++i) {
        const std::string part = text.substr(kParts[i].start, kParts[i].length);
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
