/*
 * Parses the comma-separated fields of type 71, 61 and 8 information lines into their records.
 * Each string overload splits the line with SplitCommaFields and hands the fields to its vector
 * overload. Types 71 and 8 take their shared head from ReadInfoHead, while type 61 reads its head
 * fields one by one and leaves the quake fields to ReadQuakeFields. Repeated data in a field is
 * "/"-separated entries of ";"-separated pieces, read by Entries and PieceAt, or, for long-period
 * classes, by ReadGroups.
 */
#include "bulletin/later_records.h"

#include <cmath>

#include "bulletin/info_fields.h"
#include "bulletin/intensity_class.h"
#include "bulletin/number_text.h"
#include "bulletin/record_helpers.h"
#include "common/comma_fields.h"

namespace tobrel {

namespace {

// Each "/"-separated entry split at ";"; entries without a first piece are
// left out.
std::vector<std::vector<std::string>> Entries(const std::string& text) {
    std::vector<std::vector<std::string>> entries;
    // An empty field gives no entries and is never split.
    if (text.empty())
        return entries;
    for (const std::string& part : SplitPieces(text, '/')) {
        std::vector<std::string> pieces = SplitPieces(part, ';');
        // Dropping entries with an empty first piece (the name or area) lets callers use p[0]
        // directly. Later pieces are read with PieceAt rather than by index.
        if (!pieces[0].empty())
            entries.push_back(std::move(pieces));
    }
    return entries;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// "4:220/3:221222": classes 1 to 4 with their 3-digit area codes.
std::vector<TLongPeriodGroup> ReadGroups(const std::string& text) {
    std::vector<TLongPeriodGroup> groups;
    if (text.empty())
        return groups;
    for (const std::string& part : SplitPieces(text, '/')) {
        // A part must open with a class digit 1 to 4 followed by ":". Anything else, such as
        // "5:220" or "4220", is skipped.
        if (part.size() < 2 || part[1] != ':' || part[0] < '1' || part[0] > '4')
            continue;
        TLongPeriodGroup group{part[0] - '0', {}};
        // Codes are read three characters at a time. For "3:221222" (size 8), i=2 gives 221, i=5
        // gives 222, and i=8 stops because 11 > 8. A triple with a non-digit is skipped, and a
        // shorter tail is ignored.
        for (std::size_t i = 2; i + 3 <= part.size(); i += 3)
            if (IsDigit(part[i]) && IsDigit(part[i + 1]) && IsDigit(part[i + 2]))
                group.Codes.push_back((part[i] - '0') * 100 + (part[i + 1] - '0') * 10 +
                                      (part[i + 2] - '0'));
        // A class with no readable code is not kept.
        if (!group.Codes.empty())
            groups.push_back(std::move(group));
    }
    return groups;
}

} // namespace

std::optional<int> TTsunamiStationRecord::MaxTenths() const {
    const std::size_t unit = Max.find('m');
    // With no "m", or an "m" at position 0, there is no number to read.
    if (unit == std::string::npos || unit == 0)
        return std::nullopt;
    const std::string rest = Max.substr(unit + 1);
    // Only nothing or 以上 may follow the unit, so "8.5m以上" reads as 85 and "3.2m" as 32.
    if (!rest.empty() && rest != "以上")
        return std::nullopt;
    double metres = 0;
    // !(metres >= 0) also rejects NaN. The upper bound of 1000 keeps metres * 10 well inside int.
    if (!TryStrToFloat(Max.substr(0, unit), metres) || !(metres >= 0) || metres > 1000)
        return std::nullopt;
    return static_cast<int>(std::lround(metres * 10));
}

TTsunamiObsRecord ReadTsunamiObsRecord(const std::string& line) {
    return ReadTsunamiObsRecord(SplitCommaFields(line));
}

TTsunamiObsRecord ReadTsunamiObsRecord(const std::vector<std::string>& fields) {
    TTsunamiObsRecord record = ReadInfoHead<TTsunamiObsRecord>(fields, '3');
    record.Serial = InfoField(fields, 6);
    record.ReportTime = StrToDateTimeEx2(InfoField(fields, 7));
    record.Grade = ReadInfoKind(InfoField(fields, 8), '4');
    // Pieces map in order to name, area, first time, direction, max time and max. The two flags
    // are set only by the exact words 上昇中 in piece 6 and 重要 in piece 7.
    for (const std::vector<std::string>& p : Entries(InfoField(fields, 9)))
        record.Stations.push_back({p[0], PieceAt(p, 1), PieceAt(p, 2), PieceAt(p, 3),
                                   PieceAt(p, 4), PieceAt(p, 5), PieceAt(p, 6) == "上昇中",
                                   PieceAt(p, 7) == "重要"});
    for (const std::vector<std::string>& p : Entries(InfoField(fields, 10)))
        record.Estimates.push_back({p[0], PieceAt(p, 1), PieceAt(p, 2), PieceAt(p, 3) == "重要"});
    for (const std::vector<std::string>& p : Entries(InfoField(fields, 11)))
        record.TideStations.push_back({p[0], PieceAt(p, 1), PieceAt(p, 2), PieceAt(p, 3)});
    // Fields 12 to 15 follow the three entry lists.
    record.OriginTime = StrToDateTimeEx2(InfoField(fields, 12));
    record.Epicentre = InfoField(fields, 13);
    record.Magnitude = InfoField(fields, 14);
    record.Picture = InfoField(fields, 15);
    return record;
}

TLongPeriodRecord ReadLongPeriodRecord(const std::string& line) {
    return ReadLongPeriodRecord(SplitCommaFields(line));
}

TLongPeriodRecord ReadLongPeriodRecord(const std::vector<std::string>& fields) {
    TLongPeriodRecord record;
    record.ToolType = InfoField(fields, 1);
    const std::string& maxClass = InfoField(fields, 2);
    // MaxClass is set only for a single digit 0 to 4; anything else leaves it empty.
    if (maxClass.size() == 1 && maxClass[0] >= '0' && maxClass[0] <= '4')
        record.MaxClass = maxClass[0] - '0';
    record.Status = ReadInfoStatus(InfoField(fields, 3));
    record.InfoType = ReadInfoType(InfoField(fields, 4));
    record.EventId = InfoField(fields, 5);
    // ReadQuakeFields fills the record's remaining quake fields from the same list, before the
    // class groups at field 16.
    ReadQuakeFields(fields, record);
    record.Groups = ReadGroups(InfoField(fields, 16));
    record.Picture = InfoField(fields, 17);
    return record;
}

TNankaiRecord ReadNankaiRecord(const std::string& line) {
    return ReadNankaiRecord(SplitCommaFields(line));
}

TNankaiRecord ReadNankaiRecord(const std::vector<std::string>& fields) {
    TNankaiRecord record = ReadInfoHead<TNankaiRecord>(fields, '2');
    // Fields 6 to 11 hold the serial, the report time and the four texts.
    record.Serial = InfoField(fields, 6);
    record.ReportTime = StrToDateTimeEx2(InfoField(fields, 7));
    record.Keyword = InfoField(fields, 8);
    record.Title = InfoField(fields, 9);
    record.Headline = InfoField(fields, 10);
    record.NextAdvisory = InfoField(fields, 11);
    return record;
}

} // namespace tobrel
