/*
 * Turns each source message into at most one delivered record line. HandleMessage decodes with the
 * source's reader and passes the event to Take, which only logs the events that carry no data.
 * Reports pass a plausibility check and the per-event serial order in FOrder before their line is
 * built. Each kind of information passes FirstTime, which drops a line already among the last 64
 * taken; it then goes through LogDropped, gets an optional picture and is handed on by Deliver.
 * The outcome tells the caller what to reply, whether to reconnect and which line went out.
 */
#include "feed/feed_receiver.h"

#include <utility>

#include "jma/dmdata_message.h"
#include "jma/info_record_line.h"
#include "jma/later_record_lines.h"
#include "jma/p2pquake_message.h"
#include "jma/plausible_values.h"
#include "jma/record_line.h"
#include "jma/server_text.h"
#include "jma/wolfx_message.h"

namespace tobrel {

namespace {
// JMA's event ids have 14 digits; the order remembers ids, so a longer one is refused.
constexpr std::size_t MaxEventIdBytes = 64;
// How many pieces of information the receiver remembers to drop repeats.
constexpr std::size_t RememberedInfo = 64;

// Any kind outside the three named cases, the combined kind included, gets the combined name.
const char* QuakeKindName(TQuakeInfo::TKind kind) {
    switch (kind) {
    case TQuakeInfo::qkIntensity:
        return "震度速報";
    case TQuakeInfo::qkHypocentre:
        return "震源に関する情報";
    case TQuakeInfo::qkDistant:
        return "遠地地震に関する情報";
    case TQuakeInfo::qkHypocentreAndIntensity:
        break;
    }
    return "震源・震度に関する情報";
}

// The hypocentre with only its plausible values; what was dropped is added to dropped.
void CheckHypocentre(TInfoHypocentre& h, std::vector<std::string>& dropped) {
    // Implausible values come back as not known, and a description of each is appended to dropped.
    const TQuakeValues checked =
        CheckQuakeValues({h.Latitude, h.Longitude, h.DepthKm, h.Magnitude}, &dropped);
    h.Latitude = checked.Latitude;
    h.Longitude = checked.Longitude;
    h.DepthKm = checked.DepthKm;
    // The deeper-than-700 mark survives only while the checked depth still tests true.
    h.DeeperThan700 = h.DeeperThan700 && h.DepthKm;
    h.Magnitude = checked.Magnitude;
}

// Example: a cancellation with no event id gives "tsunami information of event (none)
// (cancellation)".
std::string InfoName(const std::string& what, const TInfoMarks& marks) {
    return what + " of event " + (marks.EventId.empty() ? "(none)" : marks.EventId) +
           (marks.InfoType == TInfoMarks::itCancelled   ? " (cancellation)"
            : marks.InfoType == TInfoMarks::itCorrected ? " (correction)"
                                                        : "");
}
} // namespace

// The clock defaults to UnixNowMs, and it is the only source of the received and report times
// filled in here.
TFeedReceiver::TFeedReceiver(TSource source, std::optional<TSite> site, TLog log, TDeliver deliver,
                             TClock clock)
    : FSource(source), FSite(site), FLog(std::move(log)), FDeliver(std::move(deliver)),
      FClock(std::move(clock)) {}

// P2PQuake falls out of the switch and is read after it.
TFeedEvent TFeedReceiver::Decode(std::string_view text) const {
    switch (FSource) {
    case frDmdata:
        return ReadDmdataMessage(text);
    case frWolfx:
        return ReadWolfxMessage(text);
    case frP2pquake:
        break;
    }
    // A reader of its own: the road's reader keeps the ids it has seen.
    TP2PQuakeReader reader;
    return reader.Read(text).Event;
}

// The receiver's own source is passed as from, so Wolfx's first-list rule applies to messages
// decoded here.
TFeedReceiver::TOutcome TFeedReceiver::HandleMessage(std::string_view text) {
    return Take(Decode(text), FSource);
}

TFeedReceiver::TOutcome TFeedReceiver::Take(const TFeedEvent& event, TSource from) {
    TOutcome outcome;
    switch (event.Kind) {
    case TFeedEvent::feReply:
        outcome.Reply = event.Reply;
        // The reply goes back to the caller to send; its text is logged only when it has any.
        if (!event.Text.empty())
            FLog("Ping", ServerTextForLog(event.Text));
        break;
    case TFeedEvent::feKeepAlive:
        break;
    case TFeedEvent::feIgnored:
        FLog("Ignored", ServerTextForLog(event.Text));
        break;
    case TFeedEvent::feFailure:
        FLog("Decode", ServerTextForLog(event.Text));
        break;
    case TFeedEvent::feServerError:
        FLog("ServerError", ServerTextForLog(event.Text) +
                                (event.Close ? "; the server closes the connection" : ""));
        // Reconnect is asked for only when the server says it closes the connection.
        outcome.Reconnect = event.Close;
        break;
    case TFeedEvent::feReport: {
        // Set before any drop, so a refused or stale report still shows the connection works.
        outcome.CarriedData = true;
        std::vector<std::string> dropped;
        const TFeedReport report = WithPlausibleValues(event.Report, &dropped);
        // Checked before FOrder sees the id, so an overlong id never enters the order's memory.
        if (report.EventId.size() > MaxEventIdBytes) {
            FLog("Decode", "an event id of " + std::to_string(report.EventId.size()) + " bytes");
            break;
        }
        const std::string name = "event " + report.EventId.substr(0, 40) + " serial " +
                                 std::to_string(report.Serial) +
                                 (report.Cancelled ? " (cancellation)" : "");
        // Stale and repeated serials are logged and dropped; only the other verdicts reach the
        // line.
        const TSerialOrder::TVerdict verdict =
            FOrder.Check(report.EventId, report.Serial, report.Cancelled);
        if (verdict == TSerialOrder::svStale) {
            FLog("Report", name + " dropped: a later serial came first");
            break;
        }
        if (verdict == TSerialOrder::svRepeat) {
            FLog("Report", name + " dropped: already taken");
            break;
        }
        // The dropped values are logged only for a report that passes the order, so a repeat does
        // not log them again.
        for (const std::string& value : dropped)
            FLog("Decode", name + ": " + value + " is not plausible and counts as not known");
        const std::string received = FormatJst14(FClock());
        // No picture for a cancellation or when no maker is set; the empty picture still goes to
        // MakeRecordLine.
        const std::string picture =
            FPictureMaker && !report.Cancelled ? FPictureMaker(report) : std::string();
        const std::string line = MakeRecordLine(report, received, FSite, picture);
        FDeliver(line); // first the report, then the log
        FLog("Report", line);
        outcome.Line = line;
        break;
    }
    case TFeedEvent::feQuakeInfo:
        outcome.CarriedData = true;
        TakeQuakeInfo(event.QuakeInfo, from, outcome);
        break;
    case TFeedEvent::feTsunamiInfo:
        outcome.CarriedData = true;
        TakeTsunamiInfo(event.TsunamiInfo, outcome);
        break;
    case TFeedEvent::feTsunamiObservation:
        outcome.CarriedData = true;
        TakeTsunamiObservation(event.TsunamiObservation, outcome);
        break;
    case TFeedEvent::feLongPeriod:
        outcome.CarriedData = true;
        TakeLongPeriod(event.LongPeriod, outcome);
        break;
    case TFeedEvent::feNankai:
        outcome.CarriedData = true;
        TakeNankai(event.Nankai, outcome);
        break;
    }
    return outcome;
}

// A linear scan over at most 64 keys. Pushing the 65th removes the oldest, so information older
// than 64 newer pieces is taken again.
bool TFeedReceiver::FirstTime(const std::string& key, const std::string& name) {
    for (const std::string& taken : FTakenInfo) {
        if (taken == key) {
            FLog("Information", name + " dropped: already taken");
            return false;
        }
    }
    FTakenInfo.push_back(key);
    if (FTakenInfo.size() > RememberedInfo)
        FTakenInfo.pop_front();
    return true;
}

void TFeedReceiver::LogDropped(TInfoHypocentre& hypocentre, const std::string& name) {
    std::vector<std::string> dropped;
    CheckHypocentre(hypocentre, dropped);
    for (const std::string& value : dropped)
        FLog("Decode", name + ": " + value + " is not plausible and counts as not known");
}

// Logs before delivering, the reverse of the order used for reports.
void TFeedReceiver::Deliver(const std::string& line, TOutcome& outcome) {
    FLog("Information", line);
    FDeliver(line);
    outcome.Line = line;
}

void TFeedReceiver::TakeQuakeInfo(TQuakeInfo info, TSource from, TOutcome& outcome) {
    const std::string name = InfoName(QuakeKindName(info.Kind), info.Marks);
    // The line without a picture is the information itself; Wolfx's list
    // gives no report time, so a list sent again reads the same.
    if (!FirstTime(MakeQuakeInfoLine(info), name))
        return;
    LogDropped(info.Hypocentre, name);
    const TUnixMs now = FClock();
    // std::exchange marks the list as seen and gives the earlier value, so this test runs only for
    // the first Wolfx information past FirstTime. Example: origin 15 minutes ago is 900000 ms,
    // more than 600000, so it is taken as seen; an unreadable origin time is too.
    if (from == frWolfx && !std::exchange(FListSeen, true) && !FTakeFirstList) {
        const auto origin = ParseJst14(info.Hypocentre.OriginTime);
        if (!origin || now - *origin > FreshEntryMs) {
            FLog("Information", "the newest entry of the earthquake list, " + name +
                                    ", is older than the feed's start: taken as seen");
            return;
        }
    }
    // Filled only after the key was made, so the key a resend builds still matches.
    if (info.Marks.ReportTime.empty())
        info.Marks.ReportTime = FormatJst14(now);
    const bool cancelled = info.Marks.InfoType == TInfoMarks::itCancelled;
    const std::string picture =
        FQuakePictureMaker && !cancelled ? FQuakePictureMaker(info) : std::string();
    Deliver(MakeQuakeInfoLine(info, picture), outcome);
}

void TFeedReceiver::TakeTsunamiInfo(TTsunamiInfo info, TOutcome& outcome) {
    const std::string name = InfoName("tsunami information", info.Marks);
    if (!FirstTime(MakeTsunamiInfoLine(info), name))
        return;
    LogDropped(info.Hypocentre, name);
    const bool cancelled = info.Marks.InfoType == TInfoMarks::itCancelled;
    // A cancellation does not say what it cancels: the kind of the event's
    // last telegram, when the feed took one.
    bool kindKnown = false;
    // Searched newest first, and an empty id never matches. Only a cancellation takes the
    // remembered kind; for other telegrams the loop just stops at the match.
    for (auto it = FTsunamiKinds.rbegin(); it != FTsunamiKinds.rend(); ++it) {
        if (it->first != info.Marks.EventId || info.Marks.EventId.empty())
            continue;
        if (cancelled) {
            info.Kind = static_cast<TTsunamiInfo::TKind>(it->second);
            kindKnown = true;
        }
        break;
    }
    // Each non-cancelled telegram with an id is remembered, so an event may appear several times.
    // The backward search finds its latest kind; at most 64 entries are kept.
    if (!cancelled && !info.Marks.EventId.empty()) {
        FTsunamiKinds.emplace_back(info.Marks.EventId, static_cast<int>(info.Kind));
        if (FTsunamiKinds.size() > RememberedInfo)
            FTsunamiKinds.pop_front();
    }
    const std::string picture =
        FTsunamiPictureMaker && !cancelled ? FTsunamiPictureMaker(info) : std::string();
    // kindKnown tells the line maker whether a cancellation's kind came from memory or stays as
    // decoded.
    Deliver(MakeTsunamiInfoLine(info, picture, kindKnown), outcome);
}

void TFeedReceiver::TakeTsunamiObservation(TTsunamiObservation info, TOutcome& outcome) {
    // Indexed by kind minus one: the first kind, numbered 1, is "tide times".
    static const char* const kinds[] = {"tide times", "tsunami observations",
                                        "offshore tsunami observations"};
    const std::string name = InfoName(kinds[static_cast<int>(info.Kind) - 1], info.Marks);
    if (!FirstTime(MakeTsunamiObservationLine(info), name))
        return;
    LogDropped(info.Hypocentre, name);
    const bool cancelled = info.Marks.InfoType == TInfoMarks::itCancelled;
    const std::string picture = FTsunamiObservationPictureMaker && !cancelled
                                    ? FTsunamiObservationPictureMaker(info)
                                    : std::string();
    Deliver(MakeTsunamiObservationLine(info, picture), outcome);
}

void TFeedReceiver::TakeLongPeriod(TLongPeriodInfo info, TOutcome& outcome) {
    const std::string name = InfoName("long-period ground motion", info.Marks);
    if (!FirstTime(MakeLongPeriodLine(info), name))
        return;
    LogDropped(info.Hypocentre, name);
    const bool cancelled = info.Marks.InfoType == TInfoMarks::itCancelled;
    const std::string picture =
        FLongPeriodPictureMaker && !cancelled ? FLongPeriodPictureMaker(info) : std::string();
    Deliver(MakeLongPeriodLine(info, picture), outcome);
}

// No hypocentre check and no picture; the line is both the repeat key and what is delivered.
void TFeedReceiver::TakeNankai(const TNankaiInfo& info, TOutcome& outcome) {
    const std::string name = InfoName("Nankai Trough information", info.Marks);
    const std::string line = MakeNankaiLine(info);
    if (FirstTime(line, name))
        Deliver(line, outcome);
}

} // namespace tobrel
