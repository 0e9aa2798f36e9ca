#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/jst_time.h"
#include "feed/feed_settings.h"
#include "jma/feed_report.h"

namespace tobrel {

// What tells one JMA report from another as a road gives it. A part a road
// does not give is empty (the numbers -1) and is not compared.
struct TReportMarks {
    int Kind = -1;     // TFeedEvent::TKind * 16 + the information's own kind
    int Status = -1;   // TFeedReport::TStatus or TInfoMarks::TStatus
    int InfoType = -1; // TInfoMarks::TInfoType; an early warning's cancellation is itCancelled
    std::string EventId;
    std::string Serial;
    std::string ReportTime;   // 14 digits, JST
    std::string OriginMinute; // the quake's origin time to the minute, 12 digits, JST
    std::string DataId;       // DM-D.S.S's id of the message
};

// The marks of a report (feReport to feNankai) that road brought. Wolfx's
// earthquake list marks neither drills nor corrections, and only DM-D.S.S
// marks them on the information, so the information's status and type are
// compared between its copies only.
TReportMarks ReportMarksOf(const TFeedEvent& event, TFeedSettings::TSource road);

// True when the two marks are of the same JMA report: the same DM-D.S.S id;
// or of an early warning the same event, serial, status and cancellation;
// or of information the same kind, every part that both give the same, and
// at least the event, the report time or the origin minute given by both.
// Of one road, information is the same only with the same report time (or
// id): Wolfx's list gives none, and its next entry for a quake looks the
// same as the last.
bool SameReport(const TReportMarks& a, const TReportMarks& b, bool sameRoad);

// Takes the reports of several roads and lets each JMA report through once,
// from whichever road brings it first. A copy from another road is dropped
// with one log line, before it costs a picture. Earthquake and tsunami
// information from a road that carries less (Wolfx's list has no areas,
// P2P地震情報 names areas without codes) waits up to HoldMs for the copy of
// a richer road that is connected, and gives way to it when it comes; an
// early warning never waits. A report without an event id takes the one of
// the copy it matched, so that it joins the quake's reports. Two reports
// that differ in their serials are not copies: the receiver's order of
// serials decides between them.
//
// It has no clock or timer of its own: each call is given the time, and
// NextDue says when Poll has something to give.
class TRoadMerger {
  public:
    using TRoad = TFeedSettings::TSource;
    using TLog = std::function<void(const std::string& label, const std::string& text)>;

    struct TLimits {
        std::size_t RememberedReports = 4096; // the oldest is forgotten first
        std::size_t HeldReports = 64;         // when full, the oldest held goes at once
        TUnixMs HoldMs = 10000;
    };
    // A report to be taken now, and the road whose copy it is.
    struct TDelivery {
        TFeedEvent Event;
        TRoad Road = TFeedSettings::fsNone;
    };

    explicit TRoadMerger(TLog log) : TRoadMerger(std::move(log), TLimits()) {}
    TRoadMerger(TLog log, TLimits limits);

    // A road's connection is up (it gets waited for) or down. A report that
    // waited only for roads now down is given back at once.
    std::vector<TDelivery> SetConnected(TRoad road, bool connected, TUnixMs now);
    bool Connected(TRoad road) const;

    // A message's event from road. Gives what is to be taken now, in order:
    // the held reports whose wait has ended, then this one unless it is a
    // copy or waits. Events that are no report (replies, failures, ...) come
    // straight back.
    std::vector<TDelivery> Take(TFeedEvent event, TRoad road, TUnixMs now);

    // The held reports whose wait has ended, in the order they came.
    std::vector<TDelivery> Poll(TUnixMs now);
    // When the next wait ends; empty when nothing waits.
    std::optional<TUnixMs> NextDue() const;
    std::size_t HeldCount() const { return FHeld.size(); }
    std::size_t RememberedCount() const { return FEntries.size(); }

    // The road of the last report given out; fsNone before the first.
    TRoad LastRoad() const { return FLastRoad; }

    // How far apart two origin times of one quake may be when they are not
    // in the same minute (the early warnings' estimate against JMA's).
    static constexpr long long JoinSeconds = 10;

  private:
    struct TEntry {
        std::uint64_t Id = 0;
        TReportMarks Marks;
        // Of the event id and the origin minute, 0 when not known: reports
        // of other quakes are passed over without a look at their texts.
        std::size_t EventHash = 0;
        std::size_t MinuteHash = 0;
        unsigned Roads = 0;                 // a bit for each road that brought it
        TRoad Road = TFeedSettings::fsNone; // whose copy went or waits
        bool Held = false;
    };
    struct THeld {
        std::uint64_t EntryId = 0;
        TUnixMs Until = 0;
        TFeedEvent Event;
        TRoad Road = TFeedSettings::fsNone;
    };

    // The oldest remembered report the arrival is a copy of; nullptr when none.
    TEntry* FindCopy(const TReportMarks& marks, TRoad road);
    TEntry* FindEntry(std::uint64_t id);
    // A connected road that carries reports of kind with more than road's.
    bool RicherRoadUp(TRoad road, int kind) const;
    void Remember(TEntry entry);
    // What the remembered report lacked, from its copy.
    void Complete(TEntry& entry, const TReportMarks& copy);
    void Deliver(TFeedEvent event, TRoad road, std::vector<TDelivery>& out);
    // Gives out the held report at index.
    void Release(std::size_t index, std::vector<TDelivery>& out);
    // Remembers the quake a report names by its event id and origin time.
    void NoteQuake(const TFeedEvent& event);
    // The event id of the quake that began when the report without one says
    // (in the same minute, or within JoinSeconds), the newest such; empty
    // when none is known.
    std::string QuakeOf(const TFeedEvent& event) const;

    TLog FLog;
    TLimits FLimits;
    unsigned FConnected = 0;     // a bit for each road
    std::deque<TEntry> FEntries; // by Id, oldest first
    std::deque<THeld> FHeld;     // in the order they came
    // Quakes by their origin time (seconds since 1970), oldest first: a
    // report of a road without event ids joins its quake even when no copy
    // of it from another road is at hand.
    struct TQuake {
        long long Origin = 0;
        std::string EventId;
    };
    std::deque<TQuake> FQuakes;
    std::uint64_t FNextId = 1;
    TRoad FLastRoad = TFeedSettings::fsNone;
};

} // namespace tobrel
