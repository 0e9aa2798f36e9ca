/*
 * Merges reports that arrive over several roads into one stream without copies. Take turns each
 * report into TReportMarks and looks for an earlier copy among the remembered entries, FEntries,
 * kept in ascending Id order and capped at RememberedReports. A copy is dropped, or takes the
 * place of a held report when it is richer. New earthquake and tsunami information is held for
 * HoldMs while a richer road is connected, and it goes out from Poll, Take or SetConnected, so the
 * caller must call Poll when NextDue comes. NoteQuake and QuakeOf let a report without an event id
 * join a known quake by its origin time.
 */
#include "feed/road_merger.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace tobrel {

namespace {

// For example, event kind 2 with information kind 3 is 35; EventKind(35) is 2 and 35 % 16 is 3.
constexpr int KindStep = 16; // TReportMarks::Kind: the event's kind * 16 + the information's

int EventKind(int marksKind) {
    return marksKind / KindStep;
}

unsigned Bit(TFeedSettings::TSource road) {
    // Each road is one bit in FConnected and in an entry's Roads.
    return 1u << static_cast<unsigned>(road);
}

// Only earthquake and tsunami information waits for a richer road.
bool Waits(int eventKind) {
    return eventKind == TFeedEvent::feQuakeInfo || eventKind == TFeedEvent::feTsunamiInfo;
}

// How much of a report of that kind the road carries: more is richer, 0
// none. DM-D.S.S gives JMA's whole telegram; P2P地震情報 its areas by name;
// Wolfx's earthquake list the newest entry without areas.
int Richness(TFeedSettings::TSource road, int eventKind) {
    // A road that carries a kind richer than another road makes the poorer road's report wait:
    // Wolfx earthquake information (1) waits while the DM-D.S.S road (3) or P2P地震情報 (2) is
    // connected.
    switch (road) {
    case TFeedSettings::fsDmdata:
        return 3;
    case TFeedSettings::fsP2pquake:
        return eventKind == TFeedEvent::feQuakeInfo || eventKind == TFeedEvent::feTsunamiInfo ? 2
                                                                                              : 0;
    case TFeedSettings::fsWolfx:
        return eventKind == TFeedEvent::feReport || eventKind == TFeedEvent::feQuakeInfo ? 1 : 0;
    case TFeedSettings::fsNone:
        break;
    }
    return 0;
}

std::string OriginMinute(const std::string& originTime) {
    // Drops the seconds from a 14-digit time; any other length gives an empty, unknown minute.
    return originTime.size() == 14 ? originTime.substr(0, 12) : std::string();
}

// The information's marks; status and type only where the road gives them.
void TakeInfoMarks(const TInfoMarks& from, TFeedSettings::TSource road, TReportMarks& marks) {
    // Other roads leave Status and InfoType as they are, and the comparisons ignore negative
    // values.
    if (road == TFeedSettings::fsDmdata) {
        marks.Status = static_cast<int>(from.Status);
        marks.InfoType = static_cast<int>(from.InfoType);
    }
    marks.EventId = from.EventId;
    marks.ReportTime = from.ReportTime;
}

// The event id a report carries, and when its quake began (JST, 14
// digits): pointers into the event, null for what its kind has not.
template <typename TEvent>
auto* EventIdField(TEvent& event) {
    using TText = std::conditional_t<std::is_const_v<TEvent>, const std::string, std::string>;
    // One template serves both const and mutable events, giving a pointer of matching constness;
    // Nankai information has an event id but no origin time.
    switch (event.Kind) {
    case TFeedEvent::feReport:
        return static_cast<TText*>(&event.Report.EventId);
    case TFeedEvent::feQuakeInfo:
        return static_cast<TText*>(&event.QuakeInfo.Marks.EventId);
    case TFeedEvent::feTsunamiInfo:
        return static_cast<TText*>(&event.TsunamiInfo.Marks.EventId);
    case TFeedEvent::feTsunamiObservation:
        return static_cast<TText*>(&event.TsunamiObservation.Marks.EventId);
    case TFeedEvent::feLongPeriod:
        return static_cast<TText*>(&event.LongPeriod.Marks.EventId);
    case TFeedEvent::feNankai:
        return static_cast<TText*>(&event.Nankai.Marks.EventId);
    default:
        return static_cast<TText*>(nullptr);
    }
}

const std::string* OriginTimeField(const TFeedEvent& event) {
    switch (event.Kind) {
    case TFeedEvent::feReport:
        return &event.Report.OriginTime;
    case TFeedEvent::feQuakeInfo:
        return &event.QuakeInfo.Hypocentre.OriginTime;
    case TFeedEvent::feTsunamiInfo:
        return &event.TsunamiInfo.Hypocentre.OriginTime;
    case TFeedEvent::feTsunamiObservation:
        return &event.TsunamiObservation.Hypocentre.OriginTime;
    case TFeedEvent::feLongPeriod:
        return &event.LongPeriod.Hypocentre.OriginTime;
    default:
        return nullptr;
    }
}

void SetEventId(TFeedEvent& event, const std::string& eventId) {
    if (std::string* field = EventIdField(event))
        *field = eventId;
}

// When the quake began (seconds since 1970), as far as the report says.
std::optional<long long> OriginOf(const TFeedEvent& event) {
    const std::string* time = OriginTimeField(event);
    const auto ms = time ? ParseJst14(*time) : std::nullopt;
    if (!ms)
        return std::nullopt;
    // Integer division to seconds; an origin time that cannot be parsed gives none.
    return *ms / 1000;
}

// What is not known yet of a remembered report, from its copy.
void CompleteMarks(TReportMarks& known, const TReportMarks& copy) {
    for (auto [part, other] :
         {std::pair{&known.EventId, &copy.EventId}, std::pair{&known.Serial, &copy.Serial},
          std::pair{&known.ReportTime, &copy.ReportTime},
          std::pair{&known.OriginMinute, &copy.OriginMinute},
          std::pair{&known.DataId, &copy.DataId}})
        if (part->empty())
            *part = *other;
    if (known.Status < 0)
        known.Status = copy.Status;
    if (known.InfoType < 0)
        known.InfoType = copy.InfoType;
}

std::size_t HashOf(const std::string& text) {
    // 0 stands for an empty text, and the | 1 keeps a non-empty text's hash from ever being 0;
    // equal texts always hash alike, so a filter on these hashes never skips a true copy.
    return text.empty() ? 0 : std::hash<std::string>()(text) | 1;
}

// Two parts that both are known and differ.
bool Differ(std::size_t a, std::size_t b) {
    // An unknown value on either side never counts as a difference.
    return a != 0 && b != 0 && a != b;
}

std::string Describe(const TReportMarks& marks) {
    static const char* const quakeKinds[] = {"earthquake information", "震度速報",
                                             "震源に関する情報", "震源・震度に関する情報",
                                             "遠地地震に関する情報"};
    std::string text;
    switch (EventKind(marks.Kind)) {
    case TFeedEvent::feReport:
        text = "early warning";
        break;
    case TFeedEvent::feQuakeInfo: {
        const int kind = marks.Kind % KindStep;
        // Only information kinds 1 to 4 have their own name; others use the general one.
        text = quakeKinds[kind >= 1 && kind <= 4 ? kind : 0];
        break;
    }
    case TFeedEvent::feTsunamiInfo:
        text = "tsunami information";
        break;
    case TFeedEvent::feTsunamiObservation:
        text = "tsunami observations";
        break;
    case TFeedEvent::feLongPeriod:
        text = "long-period ground motion";
        break;
    default:
        text = "Nankai Trough information";
        break;
    }
    text += " of event " + (marks.EventId.empty() ? std::string("(none)") : marks.EventId);
    if (!marks.Serial.empty())
        text += " serial " + marks.Serial;
    if (!marks.ReportTime.empty())
        text += " issued " + marks.ReportTime;
    return text;
}

} // namespace

TReportMarks ReportMarksOf(const TFeedEvent& event, TFeedSettings::TSource road) {
    TReportMarks marks;
    marks.Kind = static_cast<int>(event.Kind) * KindStep;
    marks.DataId = event.DataId;
    switch (event.Kind) {
    case TFeedEvent::feReport: {
        const TFeedReport& report = event.Report;
        marks.Status = static_cast<int>(report.Status);
        marks.InfoType = report.Cancelled ? TInfoMarks::itCancelled : TInfoMarks::itIssued;
        marks.EventId = report.EventId;
        marks.Serial = std::to_string(report.Serial);
        marks.ReportTime = report.ReportTime;
        break;
    }
    case TFeedEvent::feQuakeInfo:
        marks.Kind += static_cast<int>(event.QuakeInfo.Kind);
        TakeInfoMarks(event.QuakeInfo.Marks, road, marks);
        marks.Serial = event.QuakeInfo.Serial;
        break;
    case TFeedEvent::feTsunamiInfo:
        // The grade is what a tsunami telegram says, not what kind it is.
        TakeInfoMarks(event.TsunamiInfo.Marks, road, marks);
        break;
    case TFeedEvent::feTsunamiObservation:
        marks.Kind += static_cast<int>(event.TsunamiObservation.Kind);
        TakeInfoMarks(event.TsunamiObservation.Marks, road, marks);
        marks.Serial = event.TsunamiObservation.Serial;
        break;
    case TFeedEvent::feLongPeriod:
        TakeInfoMarks(event.LongPeriod.Marks, road, marks);
        marks.Serial = event.LongPeriod.Serial;
        break;
    case TFeedEvent::feNankai:
        marks.Kind += static_cast<int>(event.Nankai.Kind);
        TakeInfoMarks(event.Nankai.Marks, road, marks);
        marks.Serial = event.Nankai.Serial;
        break;
    default:
        // Kind -1 is never matched by kind in SameReport, only by the same DataId.
        marks.Kind = -1;
        break;
    }
    // An early warning's origin is its estimate, which changes from report to
    // report: its copies are known by their serial.
    if (event.Kind != TFeedEvent::feReport)
        if (const std::string* origin = OriginTimeField(event))
            marks.OriginMinute = OriginMinute(*origin);
    return marks;
}

bool SameReport(const TReportMarks& a, const TReportMarks& b, bool sameRoad) {
    // A shared DataId decides before anything else, even across kinds.
    if (!a.DataId.empty() && a.DataId == b.DataId)
        return true;
    if (a.Kind < 0 || a.Kind != b.Kind)
        return false;
    if ((a.Status >= 0 && b.Status >= 0 && a.Status != b.Status) ||
        (a.InfoType >= 0 && b.InfoType >= 0 && a.InfoType != b.InfoType))
        return false;
    if (EventKind(a.Kind) == TFeedEvent::feReport)
        return !a.EventId.empty() && a.EventId == b.EventId && a.Serial == b.Serial;
    auto given = [](const std::string& x, const std::string& y) {
        return !x.empty() && !y.empty();
    };
    // Every value known on both sides must agree.
    for (auto [x, y] :
         {std::pair{&a.EventId, &b.EventId}, std::pair{&a.Serial, &b.Serial},
          std::pair{&a.ReportTime, &b.ReportTime}, std::pair{&a.OriginMinute, &b.OriginMinute}})
        if (given(*x, *y) && *x != *y)
            return false;
    // Agreement alone is not enough: on a road that already brought the entry, only a report time
    // known on both sides proves a copy; across roads a shared event id or origin minute also
    // does. Two same-road reports with no report time on one side count as new.
    const bool sameTime = given(a.ReportTime, b.ReportTime);
    if (sameRoad)
        return sameTime;
    return sameTime || given(a.EventId, b.EventId) || given(a.OriginMinute, b.OriginMinute);
}

TRoadMerger::TRoadMerger(TLog log, TLimits limits) : FLog(std::move(log)), FLimits(limits) {
    // At least 1, so the full-queue release in Take always finds a report at index 0.
    FLimits.RememberedReports = std::max<std::size_t>(FLimits.RememberedReports, 1);
    FLimits.HeldReports = std::max<std::size_t>(FLimits.HeldReports, 1);
}

bool TRoadMerger::Connected(TRoad road) const {
    return (FConnected & Bit(road)) != 0;
}

std::vector<TRoadMerger::TDelivery> TRoadMerger::SetConnected(TRoad road, bool connected,
                                                              TUnixMs now) {
    if (connected)
        FConnected |= Bit(road);
    else
        FConnected &= ~Bit(road);
    // Held reports that are due go first; then any report waiting only for a road that has now
    // gone, or that no richer road still covers, goes at once.
    std::vector<TDelivery> out = Poll(now);
    for (std::size_t i = 0; i < FHeld.size();) {
        if (RicherRoadUp(FHeld[i].Road, FHeld[i].Event.Kind))
            ++i;
        else
            Release(i, out);
    }
    return out;
}

bool TRoadMerger::RicherRoadUp(TRoad road, int kind) const {
    const int own = Richness(road, kind);
    // Only the three data roads are checked; the road itself is skipped.
    for (const TRoad other :
         {TFeedSettings::fsDmdata, TFeedSettings::fsWolfx, TFeedSettings::fsP2pquake})
        if (other != road && Connected(other) && Richness(other, kind) > own)
            return true;
    return false;
}

TRoadMerger::TEntry* TRoadMerger::FindCopy(const TReportMarks& marks, TRoad road) {
    // The oldest first: when one road brings two reports of a quake before
    // another road brings its copies, they pair in their order.
    const std::size_t eventHash = HashOf(marks.EventId);
    const std::size_t minuteHash = HashOf(marks.OriginMinute);
    const bool byId = !marks.DataId.empty();
    for (TEntry& entry : FEntries) {
        // The same DM-D.S.S id makes a copy whatever else: only then is a
        // report of another kind or quake looked at.
        if ((entry.Marks.Kind != marks.Kind || Differ(entry.EventHash, eventHash) ||
             Differ(entry.MinuteHash, minuteHash)) &&
            (!byId || entry.Marks.DataId.empty()))
            continue;
        // Whether this road already brought the entry, which makes SameReport stricter.
        const bool seen = (entry.Roads & Bit(road)) != 0;
        if (SameReport(marks, entry.Marks, seen))
            return &entry;
    }
    return nullptr;
}

TRoadMerger::TEntry* TRoadMerger::FindEntry(std::uint64_t id) {
    // Binary search relies on FEntries being in ascending Id order: ids come from FNextId++ and
    // are pushed at the back, and only the front is removed.
    const auto it =
        std::lower_bound(FEntries.begin(), FEntries.end(), id,
                         [](const TEntry& entry, std::uint64_t key) { return entry.Id < key; });
    return it != FEntries.end() && it->Id == id ? &*it : nullptr;
}

void TRoadMerger::Remember(TEntry entry) {
    // Hashes are kept so that FindCopy can filter without comparing texts.
    entry.EventHash = HashOf(entry.Marks.EventId);
    entry.MinuteHash = HashOf(entry.Marks.OriginMinute);
    FEntries.push_back(std::move(entry));
    while (FEntries.size() > FLimits.RememberedReports)
        FEntries.pop_front(); // a held report still goes when its wait ends
}

void TRoadMerger::Complete(TEntry& entry, const TReportMarks& copy) {
    CompleteMarks(entry.Marks, copy);
    // The hashes are recomputed because completing can add an event id or origin minute.
    entry.EventHash = HashOf(entry.Marks.EventId);
    entry.MinuteHash = HashOf(entry.Marks.OriginMinute);
}

void TRoadMerger::Deliver(TFeedEvent event, TRoad road, std::vector<TDelivery>& out) {
    // FLastRoad changes only here, so events that Take passes straight through do not change it.
    FLastRoad = road;
    out.push_back({std::move(event), road});
}

void TRoadMerger::Release(std::size_t index, std::vector<TDelivery>& out) {
    // The erase shifts later entries down, so the calling loops do not advance their index after a
    // release.
    THeld held = std::move(FHeld[index]);
    FHeld.erase(FHeld.begin() + static_cast<std::ptrdiff_t>(index));
    if (TEntry* entry = FindEntry(held.EntryId))
        entry->Held = false;
    Deliver(std::move(held.Event), held.Road, out);
}

std::vector<TRoadMerger::TDelivery> TRoadMerger::Poll(TUnixMs now) {
    std::vector<TDelivery> out;
    for (std::size_t i = 0; i < FHeld.size();) {
        // Due when Until is at or before now; they go out in the order they were held.
        if (FHeld[i].Until <= now)
            Release(i, out);
        else
            ++i;
    }
    return out;
}

std::optional<TUnixMs> TRoadMerger::NextDue() const {
    // The earliest Until, or none when nothing is held.
    std::optional<TUnixMs> due;
    for (const THeld& held : FHeld)
        if (!due || held.Until < *due)
            due = held.Until;
    return due;
}

void TRoadMerger::NoteQuake(const TFeedEvent& event) {
    const std::string* eventId = EventIdField(event);
    const auto origin = OriginOf(event);
    // Only reports with both a non-empty event id and an origin time are noted; an identical pair
    // is noted once.
    if (eventId == nullptr || eventId->empty() || !origin)
        return;
    for (const TQuake& quake : FQuakes)
        if (quake.EventId == *eventId && quake.Origin == *origin)
            return;
    FQuakes.push_back({*origin, *eventId});
    while (FQuakes.size() > FLimits.RememberedReports)
        FQuakes.pop_front();
}

std::string TRoadMerger::QuakeOf(const TFeedEvent& event) const {
    const auto origin = OriginOf(event);
    if (!origin)
        return {};
    for (auto quake = FQuakes.rbegin(); quake != FQuakes.rend(); ++quake) {
        const long long apart = quake->Origin - *origin;
        // The newest first; a match is the same whole minute or within JoinSeconds either way:
        // origins 960 and 1019 seconds are both minute 16.
        if (quake->Origin / 60 == *origin / 60 || (apart <= JoinSeconds && apart >= -JoinSeconds))
            return quake->EventId;
    }
    return {};
}

std::vector<TRoadMerger::TDelivery> TRoadMerger::Take(TFeedEvent event, TRoad road, TUnixMs now) {
    // Due held reports go out before the new one; events that are not reports pass through without
    // being remembered.
    std::vector<TDelivery> out = Poll(now);
    if (!event.IsReport()) {
        out.push_back({std::move(event), road});
        return out;
    }
    NoteQuake(event);
    const TReportMarks marks = ReportMarksOf(event, road);
    const int kind = event.Kind;
    if (TEntry* entry = FindCopy(marks, road)) {
        entry->Roads |= Bit(road);
        const std::string name = Describe(marks) + " from " + FeedSourceName(road);
        const auto held = entry->Held
                              ? std::find_if(FHeld.begin(), FHeld.end(),
                                             [&](const THeld& h) { return h.EntryId == entry->Id; })
                              : FHeld.end();
        // The richer copy keeps the held report's Until, so the wait does not start again.
        if (held != FHeld.end() && Richness(road, kind) > Richness(held->Road, kind)) {
            // The richer copy takes the place of the waiting one, and its wait.
            if (marks.EventId.empty() && !entry->Marks.EventId.empty())
                SetEventId(event, entry->Marks.EventId);
            FLog("Roads", Describe(entry->Marks) + " from " + FeedSourceName(held->Road) +
                              " dropped: " + FeedSourceName(road) + " brought it with more");
            held->Event = std::move(event);
            held->Road = road;
            entry->Road = road;
            Complete(*entry, marks);
            // Released at once when no road richer than the new one is connected.
            if (!RicherRoadUp(road, kind))
                Release(static_cast<std::size_t>(held - FHeld.begin()), out);
            return out;
        }
        // The copy is dropped, but a held copy without an event id takes the new copy's id.
        if (held != FHeld.end() && entry->Marks.EventId.empty() && !marks.EventId.empty())
            SetEventId(held->Event, marks.EventId); // the waiting copy joins its quake
        FLog("Roads", name + " dropped: a copy of what " + FeedSourceName(entry->Road) +
                          (held != FHeld.end() ? " brought (waiting)" : " brought"));
        Complete(*entry, marks);
        return out;
    }

    TEntry entry;
    // Ids only grow, keeping FEntries sorted for FindEntry.
    entry.Id = FNextId++;
    entry.Marks = marks;
    if (marks.EventId.empty() && event.Kind != TFeedEvent::feNankai) {
        // No other road brought it yet: it joins the quake it names by time.
        // Its copies are still matched by what the road itself gave.
        const std::string eventId = QuakeOf(event);
        // An empty result means no remembered quake is near enough, so the report stays without an
        // event id.
        if (!eventId.empty()) {
            SetEventId(event, eventId);
            FLog("Roads", Describe(marks) + " from " + FeedSourceName(road) + " joins event " +
                              eventId + " by its origin time");
        }
    }
    entry.Roads = Bit(road);
    entry.Road = road;
    if (Waits(kind) && RicherRoadUp(road, kind)) {
        // When the queue is full, the report held longest goes out first: index 0, since reports
        // are pushed at the back.
        if (FHeld.size() >= FLimits.HeldReports)
            Release(0, out);
        entry.Held = true;
        FHeld.push_back({entry.Id, now + FLimits.HoldMs, std::move(event), road});
        Remember(std::move(entry));
    } else {
        // Remembered before delivery, so later copies of it are matched and dropped.
        Remember(std::move(entry));
        Deliver(std::move(event), road, out);
    }
    return out;
}

} // namespace tobrel
