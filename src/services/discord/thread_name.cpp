#include "services/discord/thread_name.h"

#include <cstdio>
#include <optional>

#include "bulletin/intensity_class.h"
#include "bulletin/record.h"
#include "common/comma_fields.h"
#include "common/date_time.h"
#include "common/jst_time.h"
#include "services/common/destination_text.h"
#include "services/discord/report_grade.h"

namespace tobrel {

namespace {

// "12/14 11:05".
std::string MonthDayMinute(int month, int day, int hour, int minute) {
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d %02d:%02d", month, day, hour, minute);
    return text;
}

// A time stamp the reader left as 0 is not known.
std::string ShortTime(TDateTime value) {
    if (value == 0)
        return {};
    const TDateTimeParts parts = DecodeDateTime(value);
    return MonthDayMinute(parts.month, parts.day, parts.hour, parts.minute);
}

// An early warning's or strong motion's "yyyymmddhhnnss", Japan time as written.
std::string ShortTime(const std::string& digits) {
    const auto time = ParseJst14(digits);
    if (!time)
        return {};
    const TDateTimeParts parts = DecodeDateTime(JapanTime(*time));
    return MonthDayMinute(parts.month, parts.day, parts.hour, parts.minute);
}

const std::string& FieldValue(const TPostRequest& request, const std::string& name) {
    static const std::string none;
    for (const auto& [field, value] : request.Fields)
        if (field == name)
            return value;
    return none;
}

// The parts of a quake's name as a record tells them.
struct TQuakeName {
    std::string Marks;
    std::string Time;
    std::string Epicentre;
    std::string Strength;
};

std::optional<TQuakeName> QuakeName(const TPostRequest& request) {
    if (!request.Record)
        return std::nullopt;
    const TRecord& record = *request.Record;
    TQuakeName name;
    // The observed maximum of a report whose grade (ReportGrade) says none.
    std::optional<int> maxIntensity;
    switch (record.Kind) {
    case TRecordKind::rkEew: // its origin time
        name.Time = ShortTime(record.Field(7));
        break;
    case TRecordKind::rkStrongMotion: // its detection time
        name.Time = ShortTime(record.Field(2));
        break;
    case TRecordKind::rkQuakeInfo:
        name.Time = ShortTime(record.QuakeInfo()->OriginTime);
        break;
    case TRecordKind::rkTsunamiInfo:
        name.Time = ShortTime(record.TsunamiInfo()->OriginTime);
        break;
    case TRecordKind::rkTsunamiObs:
        name.Time = ShortTime(record.TsunamiObs()->OriginTime);
        break;
    case TRecordKind::rkLongPeriod: {
        const TLongPeriodRecord& longPeriod = *record.LongPeriod();
        name.Time = ShortTime(longPeriod.OriginTime);
        maxIntensity = longPeriod.MaxIntensity;
        break;
    }
    case TRecordKind::rkNankai:
    case TRecordKind::rkNone:
        return std::nullopt;
    }
    // The epicentre as the post shows it; one JMA does not know yet (a
    // 震度速報) is empty, and "不明" names no place either.
    name.Epicentre = JavaScriptTrim(FieldValue(request, "震央地名"));
    if (name.Epicentre == "不明")
        name.Epicentre.clear();
    if (const auto grade = ReportGrade(record))
        name.Strength = grade->Words;
    else if (maxIntensity)
        name.Strength = "最大震度" + IntensityWords(*maxIntensity);
    if (record.Head.Report) {
        if (record.Head.Class == TReportClass::rcDrill)
            name.Marks = "【訓練】";
        else if (record.Head.Class == TReportClass::rcTest)
            name.Marks = "【テスト】";
        if (record.Head.Cancellation)
            name.Marks += "【取消】";
    }
    if (name.Time.empty() && name.Epicentre.empty() && name.Strength.empty())
        return std::nullopt;
    return name;
}

std::string Joined(const std::string& a, const std::string& b) {
    return a.empty() || b.empty() ? a + b : a + " " + b;
}

// The first line of the text with something in it.
std::string FirstLine(const std::string& text, std::size_t limit) {
    for (const std::string_view line : SplitTextLines(text)) {
        const std::string trimmed = JavaScriptTrim(std::string(line));
        if (!trimmed.empty())
            return CutToLength(trimmed, limit, CodePointCount);
    }
    return "地震";
}

} // namespace

std::string ForumThreadName(const TPostRequest& request, std::size_t limit) {
    const auto name = QuakeName(request);
    if (!name)
        return FirstLine(request.Text, limit);
    const std::string before = name->Marks + name->Time;
    const std::string& after = name->Strength;
    // What room the epicentre has beside the other parts and their spaces.
    const std::size_t others = CodePointCount(before) + CodePointCount(after) +
                               (before.empty() ? 0 : 1) + (after.empty() ? 0 : 1);
    std::string epicentre;
    if (!name->Epicentre.empty() && others < limit)
        epicentre = CutToLength(name->Epicentre, limit - others, CodePointCount);
    return CutToLength(Joined(Joined(before, epicentre), after), limit, CodePointCount);
}

} // namespace tobrel
