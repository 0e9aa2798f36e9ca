/*
 * Reads earthquake (type 6) and tsunami (type 7) information lines into records. A line is split
 * on commas once, ReadInfoHead reads the shared head, and each remaining field is placed by its
 * number. The intensity and tsunami-area fields are parsed into groups by the helpers here.
 * InfoPrefix builds the leading marks of a post from a record's status and type.
 */
#include "bulletin/info_records.h"

#include "bulletin/info_fields.h"
#include "bulletin/intensity_class.h"
#include "bulletin/record_helpers.h"
#include "common/comma_fields.h"

namespace tobrel {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// "7:390/6+:391/5+:380381/!5-:392": groups of a class and 3-digit codes.
std::vector<TIntensityGroup> ReadIntensities(const std::string& text) {
    std::vector<TIntensityGroup> groups;
    if (text.empty())
        return groups;
    for (const std::string& part : SplitPieces(text, '/')) {
        const std::size_t colon = part.find(':');
        if (colon == std::string::npos)
            continue;
        TIntensityGroup group{part.substr(0, colon), {}};
        const bool missing = group.Class == "!5-";
        // "!5-" is exempted here because ReadIntensityClass is not expected to read it as a class.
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
    for (const std::string& part : SplitPieces(text, '/')) {
        const std::vector<std::string> pieces = SplitPieces(part, ';');
        // SplitPieces always returns at least one piece, so pieces[0] exists. A part with an empty
        // name, such as ";;", is dropped, while "富山県;;" keeps the name with an empty arrival and
        // height.
        if (pieces[0].empty())
            continue;
        areas.push_back({pieces[0], pieces.size() > 1 ? pieces[1] : std::string(),
                         pieces.size() > 2 ? pieces[2] : std::string()});
    }
    return areas;
}

} // namespace

TQuakeInfoRecord ReadQuakeInfoRecord(const std::string& line) {
    return ReadQuakeInfoRecord(SplitCommaFields(line));
}

TQuakeInfoRecord ReadQuakeInfoRecord(const std::vector<std::string>& fields) {
    // Earthquake kinds run from 1 to 4, and tsunami kinds from 1 to 5 below.
    TQuakeInfoRecord record = ReadInfoHead<TQuakeInfoRecord>(fields, '4');
    ReadQuakeFields(fields, record);
    record.Intensities = ReadIntensities(InfoField(fields, 15));
    record.TsunamiComment = InfoField(fields, 16);
    record.Picture = InfoField(fields, 17);
    record.DetailedEpicentre = InfoField(fields, 18);
    record.OtherComments = InfoField(fields, 19);
    return record;
}

TTsunamiInfoRecord ReadTsunamiInfoRecord(const std::string& line) {
    return ReadTsunamiInfoRecord(SplitCommaFields(line));
}

TTsunamiInfoRecord ReadTsunamiInfoRecord(const std::vector<std::string>& fields) {
    TTsunamiInfoRecord record = ReadInfoHead<TTsunamiInfoRecord>(fields, '5');
    record.ReportTime = StrToDateTimeEx2(InfoField(fields, 6));
    // The grades follow the enum order onto fields 7 to 11; tgGrades counts them.
    for (int grade = 0; grade < tgGrades; ++grade)
        record.Areas[grade] = ReadTsunamiAreas(InfoField(fields, 7 + grade));
    record.Comment = InfoField(fields, 12);
    record.OriginTime = StrToDateTimeEx2(InfoField(fields, 13));
    record.Epicentre = InfoField(fields, 14);
    record.Magnitude = InfoField(fields, 15);
    record.Picture = InfoField(fields, 16);
    return record;
}

// The status mark comes before the type mark, so a drill's correction gives "【訓練】【訂正】". A real,
// issued report gets an empty prefix.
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
