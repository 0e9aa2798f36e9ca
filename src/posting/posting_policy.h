#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "posting/destination.h"
#include "posting/posting_settings.h"
#include "posting/quake_report.h"

namespace tobrel {

// Whether a bulletin goes out, where, and why not.
struct TPolicyDecision {
    bool Post = true;
    std::string Reason; // for a skip: "変化なし", "1日の投稿上限 (20)"
    // The destinations it goes to, of those asked about, in their order.
    std::vector<std::string> Destinations;
    // Destinations asked about that it does not go to, with the reason.
    std::vector<std::pair<std::string, std::string>> Skipped;
    // A slot of the daily limit is held for it until it is posted somewhere
    // (BulletinPosted) or given up everywhere (Release).
    bool Reserved = false;
};

// The posting policy: which reports of a quake are worth posting on each
// destination (SignificantOnly), how many bulletins a day go out
// (DailyLimit), which report was taken already, and which post a later report
// of a quake replies to (ReplyChain). It remembers, per quake (QuakeKey), the
// reports taken and, per destination, the highest report posted there and the
// reply chain; a quake is forgotten 30 minutes after its last record, or a
// day after it when earthquake or tsunami information came for it (a tsunami
// warning may stand for hours). The early warnings and the information of an
// event share the chain; each compares with its own kind. Tsunami warnings,
// advisories and their lifting are never held back by SignificantOnly or the
// daily limit; a correction or a cancellation of information the send rules
// would not post goes only where the original went.
// Settings that are all off post every bulletin, as a standalone post.
class TPostingPolicy {
public:
    // Called after each counted bulletin: PostedDate and PostedCount changed.
    using TCountChanged = std::function<void()>;

    TPostingPolicy(TPostingSettings& settings, TClock clock = SystemClock());

    void SetCountChanged(TCountChanged countChanged) { FCountChanged = std::move(countChanged); }
    // Called after each post that changed what is remembered of a quake
    // (MemoryText changed), so that the owner can keep it for a restart.
    void SetMemoryChanged(TCountChanged memoryChanged) {
        FMemoryChanged = std::move(memoryChanged);
    }

    // What a restarted program needs to go on with the quakes still
    // remembered: the reports taken, the day of the last post, and on each
    // destination whether the quake was posted there, where its information
    // went, and the reply chain (JSON, one object).
    std::string MemoryText() const;
    // Takes back what MemoryText gave, for the quakes not yet forgotten; the
    // memory of a quake that has records already stays as it is. Returns
    // why nothing was taken (not JSON of that form), or empty.
    std::string RestoreMemory(const std::string& text);

    // Decides once for a bulletin of this report, given the destinations it
    // could go to, and notes the record's time. A report taken before (the
    // same key and identity) is skipped; with SignificantOnly each
    // destination compares with the highest report it has posted of the
    // quake; the daily limit counts the bulletins posted today and those
    // still under way, whose slot this decision reserves.
    TPolicyDecision Decide(const TQuakeReport& report, const std::vector<std::string>& destinations);
    // The bulletin reached its first destination: it counts once for today
    // (its reserved slot becomes the count).
    void BulletinPosted(bool reserved);
    // A bulletin that held a slot was given up or dropped everywhere.
    void Release();

    // The post a new post of the quake replies to on that destination; empty
    // without ReplyChain or when no earlier post of the quake is known.
    TReplyTarget ReplyTarget(const std::string& destination, const std::string& quake);
    // A post of this report succeeded on that destination: the highest
    // report posted there, and the chain. A post that replied to nothing
    // starts the chain anew from itself.
    void PostSucceeded(const std::string& destination, const TQuakeReport& report,
                       const TPostRef& post, bool replied);
    // A post of the quake has succeeded on that destination / anywhere.
    bool PostedOn(const std::string& destination, const std::string& quake) const;
    bool Posted(const std::string& quake) const;
    // The record line is a cancellation of a quake posted somewhere: it goes
    // out whatever the send conditions say.
    bool CancelsPostedQuake(const std::string& record) const;

    // Today's count of bulletins (0 when PostedDate is another day), and the
    // bulletins under way that hold a slot.
    int TodayCount() const;
    int Reserved() const { return FReserved; }

private:
    // One destination's memory of a quake.
    struct TOnDestination {
        std::optional<TQuakeReport> Highest; // the highest report number posted
        int HighestIntensity = 0;            // strong motion, tenths
        // The latest earthquake and tsunami information posted.
        std::optional<TQuakeReport> LastQuakeInfo;
        std::optional<TQuakeReport> LastTsunamiInfo;
        // Information of each kind has gone into this destination's queue.
        bool QuakeInfoSent = false;
        bool TsunamiInfoSent = false;
        bool Posted = false; // a report of the quake was posted here
        TReplyTarget Chain;
    };
    struct TQuakeMemory {
        TDateTime LastRecord = 0;
        bool Information = false; // remembered a day rather than 30 minutes
        std::string PostedDay; // yyyymmdd of the last post anywhere; empty: none
        std::set<std::string> Taken;
        std::map<std::string, TOnDestination> Destinations;
    };

    std::string Today() const;
    void Forget();
    // The quake's memory while it lasts.
    const TQuakeMemory* Find(const std::string& quake) const;
    bool Significant(const TQuakeReport& report, const TOnDestination* memory) const;
    bool InformationSignificant(const TQuakeReport& report, const TOnDestination* memory) const;
    // Why a report does not go to a destination; empty when it does.
    std::string SkipReason(const TQuakeReport& report, const TOnDestination* memory) const;
    static TDateTime MemorySpan(const TQuakeMemory& memory);
    void Count();

    TPostingSettings& FSettings;
    TClock FClock;
    TCountChanged FCountChanged;
    TCountChanged FMemoryChanged;
    std::map<std::string, TQuakeMemory> FQuakes;
    int FReserved = 0;
};

} // namespace tobrel
