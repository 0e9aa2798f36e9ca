#include "jma/info_match.h"

namespace tobrel {

namespace {

std::string Minute(const std::string& time) {
    return time.size() == 14 ? time.substr(0, 12) : std::string();
}

} // namespace

std::optional<TInfoMatch> InfoMatchOf(const TFeedEvent& event) {
    TInfoMatch match;
    if (event.Kind == TFeedEvent::feQuakeInfo) {
        match.Type = 6;
        match.Kind = static_cast<int>(event.QuakeInfo.Kind);
        match.ReportTime = event.QuakeInfo.Marks.ReportTime;
        match.OriginMinute = Minute(event.QuakeInfo.Hypocentre.OriginTime);
    } else if (event.Kind == TFeedEvent::feTsunamiInfo) {
        match.Type = 7;
        match.ReportTime = event.TsunamiInfo.Marks.ReportTime;
        match.OriginMinute = Minute(event.TsunamiInfo.Hypocentre.OriginTime);
    } else {
        return std::nullopt;
    }
    if (match.ReportTime.size() != 14)
        return std::nullopt;
    return match;
}

bool SameInformation(const TInfoMatch& a, const TInfoMatch& b) {
    if (a.Type != b.Type || a.Kind != b.Kind || a.ReportTime != b.ReportTime)
        return false;
    return a.OriginMinute.empty() || b.OriginMinute.empty() || a.OriginMinute == b.OriginMinute;
}

void TakeEventId(TFeedEvent& event, const std::string& eventId) {
    if (event.Kind == TFeedEvent::feQuakeInfo)
        event.QuakeInfo.Marks.EventId = eventId;
    else if (event.Kind == TFeedEvent::feTsunamiInfo)
        event.TsunamiInfo.Marks.EventId = eventId;
}

} // namespace tobrel
