#include "bulletin/info_records.h"

#include "bulletin/intensity_class.h"
#include "bulletin/record_helpers.h"
#include "common/comma_fields.h"

namespace tobrel {

namespace {

// Field n (1-based) or empty.
const std::string& Field(const std::vector<std::string>& fields, std::size_t n) {
    static const std::string none;
    return n >= 1 && n <= fields.size() ? fields[n - 1] : none;
}

int Kind(const std::string& text, char last) {
    return text.size() == 1 && text[0] >= '1' && text[0] <= last ? text[0] - '0' : 0;
}

TInfoStatus Status(const std::string& text) {
    if (text == "1")
        return TInfoStatus::Drill;
    if (text == "2")
        return TInfoStatus::Test;
    return TInfoStatus::Real;
}

TInfoType InfoType(const std::string& text) {
    if (text == "1")
        return TInfoType::Correction;
    if (text == "2")
        return TInfoType::Cancellation;
    return TInfoType::Issued;
}

// Pieces of text separated by one character; "a//b" gives "a", "" and "b".
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// "7:390/6+:391/5+:380381/!5-:392": groups of a class and 3-digit codes.
std::vector<TIntensityGroup> ReadIntensities(const std::string& text) {
    std::vector<TIntensityGroup> groups;
    if (text.empty())
        return groups;
    for (const std::string& part : Split(text, '/')) {
        const std::size_t colon = part.find(':');
        if (colon == std::string::npos)
            continue;
        TIntensityGroup group{part.substr(0, colon), {}};
        const bool missing = group.Class == "!5-";
        if (!missing && !ReadIntensityClass(group.Class))
            continue;
        const std::string codes = part.substr(colon + 1);
        for (std::size_t i = 0; i + 3 <= codes.size(); i += 3) {
            if (IsDigit(codes[i]) && IsDigit(codes[i + 1]) && IsDigit(codes[i + 2]))
                group.Codes.push_back((codes[i] - '0') * 100 + (codes[i + 1] - '0') * 10 +
                                      (codes[i + 2] - '0'));
        }
        if (!group.Codes.empty())
            groups.push_back(std::move(group));
    }
    return groups;
}

// "石川県能登;ただちに;5m/富山県;;": areas of name, arrival and height.
std::vector<TTsunamiRecordArea> ReadTsunamiAreas(const std::string& text) {
    std::vector<TTsunamiRecordArea> areas;
    if (text.empty())
        return areas;
    for (const std::string& part : Split(text, '/')) {
        const std::vector<std::string> pieces = Split(part, ';');
        if (pieces[0].empty())
            continue;
        areas.push_back({pieces[0], pieces.size() > 1 ? pieces[1] : std::string(),
                         pieces.size() > 2 ? pieces[2] : std::string()});
    }
    return areas;
}

// Fields 1 to 5, alike in both records; kinds run from 1 to lastKind.
template <typename TRecord>
TRecord ReadHead(const std::vector<std::string>& fields, char lastKind) {
    TRecord record;
    record.ToolType = Field(fields, 1);
    record.Kind = Kind(Field(fields, 2), lastKind);
    record.Status = Status(Field(fields, 3));
    record.InfoType = InfoType(Field(fields, 4));
    record.EventId = Field(fields, 5);
    return record;
}

} // namespace

TQuakeInfoRecord ReadQuakeInfoRecord(const std::string& line) {
    const std::vector<std::string> fields = SplitCommaFields(line);
    TQuakeInfoRecord record = ReadHead<TQuakeInfoRecord>(fields, '4');
    record.Serial = Field(fields, 6);
    record.ReportTime = StrToDateTimeEx2(Field(fields, 7));
    record.OriginTime = StrToDateTimeEx2(Field(fields, 8));
    record.Epicentre = Field(fields, 9);
    record.EpicentreCode = Field(fields, 10);
    record.LatLon = Field(fields, 11);
    record.Depth = Field(fields, 12);
    record.Magnitude = Field(fields, 13);
    record.MaxIntensity = ReadIntensityClass(Field(fields, 14));
    record.Intensities = ReadIntensities(Field(fields, 15));
    record.TsunamiComment = Field(fields, 16);
    record.Picture = Field(fields, 17);
    record.DetailedEpicentre = Field(fields, 18);
    record.OtherComments = Field(fields, 19);
    return record;
}

TTsunamiInfoRecord ReadTsunamiInfoRecord(const std::string& line) {
    const std::vector<std::string> fields = SplitCommaFields(line);
    TTsunamiInfoRecord record = ReadHead<TTsunamiInfoRecord>(fields, '5');
    record.ReportTime = StrToDateTimeEx2(Field(fields, 6));
    for (int grade = 0; grade < tgGrades; ++grade)
        record.Areas[grade] = ReadTsunamiAreas(Field(fields, 7 + grade));
    record.Comment = Field(fields, 12);
    record.OriginTime = StrToDateTimeEx2(Field(fields, 13));
    record.Epicentre = Field(fields, 14);
    record.Magnitude = Field(fields, 15);
    record.Picture = Field(fields, 16);
    return record;
}

std::string InfoPrefix(TInfoStatus status, TInfoType infoType) {
    std::string prefix;
    if (status == TInfoStatus::Drill)
        prefix += "【訓練】";
    else if (status == TInfoStatus::Test)
        prefix += "【テスト】";
    if (infoType == TInfoType::Correction)
        prefix += "【訂正】";
    else if (infoType == TInfoType::Cancellation)
        prefix += "【取消】";
    return prefix;
}

} // namespace tobrel
