#include "services/discord/report_grade.h"

#include "bulletin/intensity_class.h"
#include "map/info_scene.h"
#include "map/map_scene.h"

namespace tobrel {

namespace {

std::uint32_t Colour(TRgb rgb) {
    return static_cast<std::uint32_t>(rgb.R) << 16 | static_cast<std::uint32_t>(rgb.G) << 8 |
           rgb.B;
}

// An intensity in the words a post uses ("5強", "6弱程度以上", "3"), when it
// is one; "不明" and the like are none.
bool IsIntensityWords(const std::string& words) {
    return !words.empty() && words[0] >= '1' && words[0] <= '7';
}

} // namespace

std::optional<TReportGrade> ReportGrade(const TRecord& record) {
    const TRecordHead& head = record.Head;
    if (!head.Report || head.Cancellation)
        return std::nullopt;
    std::string words;
    switch (record.Kind) {
    case TRecordKind::rkTsunamiInfo: {
        if (head.InfoKind < 1 || head.InfoKind > 5)
            return std::nullopt;
        const auto grade = static_cast<TTsunamiInfo::TKind>(head.InfoKind);
        return TReportGrade{TsunamiGradeText(grade), Colour(TsunamiGradeColours(grade).Box)};
    }
    case TRecordKind::rkTsunamiObs:
    case TRecordKind::rkLongPeriod:
    case TRecordKind::rkNankai:
    case TRecordKind::rkNone:
        // No single grade stands for an observation or an information like these.
        return std::nullopt;
    case TRecordKind::rkQuakeInfo:
        if (const auto rank = ReadIntensityClass(head.MaxIntensity))
            words = "最大震度" + IntensityWords(*rank);
        break;
    case TRecordKind::rkStrongMotion:
        if (head.IntensityTenths && *head.IntensityTenths >= 5)
            words = "推定震度" + IntensityClassWords(*head.IntensityTenths / 10.0);
        break;
    case TRecordKind::rkEew:
        if (const auto rank = ReadIntensityClass(head.MaxIntensity))
            words = "予想最大震度" + IntensityWords(*rank);
        else if (IsIntensityWords(head.MaxIntensity) && head.MaxIntensity.size() <= 32)
            words = "予想最大震度" + head.MaxIntensity;
        break;
    }
    if (words.empty())
        return std::nullopt;
    // The colour goes by the class alone ("予想最大震度6弱程度以上" is 6弱's).
    const std::string intensity = words.substr(words.find_first_of("1234567"));
    return TReportGrade{words, Colour(IntensityColours(intensity).Box)};
}

} // namespace tobrel
