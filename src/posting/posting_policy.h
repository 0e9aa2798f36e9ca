#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/boot_clock.h"
#include "common/date_time.h"
#include "posting/posting_settings.h"
#include "posting/quake_report.h"
#include "posting/quake_state.h"
#include "rules/account_rules.h"
#include "services/common/destination.h"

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
    // It goes only where the reports of its part went (a correction or a
    // cancellation): when its turn comes on a destination, they must be
    // there (Recheck).
    bool FollowsOriginal = false;
    // The destinations it goes to past their daily limit, as the correction
    // of what went there: the same holds for them.
    std::vector<std::string> FollowsOriginalOn;
};

// The posting policy: which reports of a quake are worth posting on each
// destination (SignificantOnly), how many bulletins a day go out
// (DailyLimit), which report was taken already, and which post a later report
// of a quake replies to (ReplyChain). It remembers, per quake (QuakeKey), the
// reports taken and the highest report number of each part, and per
// destination where each part of the quake stands (TQuakeState: decided,
// posted, given up, may have been posted), the newest report posted there
// that "変化のあった報だけ" compares with, and the reply chain. What it keeps
// of a destination, and the destination's posts of the day, belong to the
// destination's name together with what it posts to (SetIdentities: its
// server and account, its bot and chat, its webhook): another token, chat or
// address, or another account in a removed account's place, starts with
// nothing of the one before. A quake is forgotten 30 minutes after its last
// record, or a day after it when earthquake or tsunami information came for
// it (a tsunami warning may stand for hours), measured on the boot clock,
// which no step of the wall clock nor a change of summer time moves (and
// which counts the time asleep); the file of a restart keeps the times in
// UTC. The early warnings and the information of an event share the
// chain; each compares with its own kind. A report numbered before one taken
// of its part is never posted after it. Tsunami warnings, advisories and
// their lifting are never held back by SignificantOnly or the daily limit.
// A correction or a cancellation of information goes only where the original
// of its kind went; so does one of an early warning that the send conditions
// would not pass; and one of a quake decided, posted or perhaps posted on a
// destination passes the daily limit there.
// Each destination has its account's rules (SetRules): the kinds, areas and
// thresholds it posts, decided with what it took of the quake (rule_check.h),
// and its own SignificantOnly, DailyLimit and ReplyChain where it sets them.
// The daily limit counts each destination's own posts of the day.
// Settings that are all off post every bulletin, as a standalone post.
// The decision and the memory are in posting_policy.cpp, each rule in a file
// of its own (policy_significant, policy_daily_limit, policy_reply_chain,
// policy_account_rules, policy_originals, policy_earlier_reports), what
// became of each post in policy_outcomes, the memory kept for a restart in
// policy_memory.
class TPostingPolicy {
public:
    // Called after each counted bulletin: PostedDate and PostedCount changed.
    using TCountChanged = std::function<void()>;
    // The rules of a destination's account, by its name ("X", "Misskey.2").
    using TRulesOf = std::function<TAccountRules(const std::string& destination)>;
    // What a destination posts to, by its name (AccountIdentity: never a
    // secret in the clear); empty: nothing but the name.
    using TIdentityOf = std::function<std::string(const std::string& destination)>;
    using TBootNow = std::function<TBootClock::time_point()>;
    using TUtcNow = std::function<std::chrono::system_clock::time_point()>;

    TPostingPolicy(TPostingSettings& settings, TClock clock = SystemClock());

    void SetCountChanged(TCountChanged countChanged) { FCountChanged = std::move(countChanged); }
    // Called after each change of what is remembered of a quake (MemoryText
    // changed), so that the owner can keep it for a restart.
    void SetMemoryChanged(TCountChanged memoryChanged) {
        FMemoryChanged = std::move(memoryChanged);
    }
    // Where the destinations' rules come from; without it none has rules.
    void SetRules(TRulesOf rules) { FRules = std::move(rules); }
    // The rules of a destination's account (none without SetRules).
    TAccountRules AccountRules(const std::string& destination) const {
        return RulesOf(destination);
    }
    // What each destination posts to; without it a destination is its name.
    void SetIdentities(TIdentityOf identities) { FIdentities = std::move(identities); }
    // The clocks a quake's memory lasts on (by default the boot clock and
    // the system's UTC); the day of the daily limit stays on the clock given
    // to the constructor. Tests place them.
    void SetMemoryClocks(TBootNow boot, TUtcNow utc) {
        FBootNow = std::move(boot);
        FUtcNow = std::move(utc);
    }

    // What a restarted program needs to go on with the quakes still
    // remembered: the reports taken and their highest numbers, the day of
    // the last post, and on each destination where each part of the quake
    // stands, the reports "変化のあった報だけ" compares with, and the reply
    // chain (JSON, one object).
    std::string MemoryText() const;
    // Takes back what MemoryText gave (also as written before the states
    // were kept), for the quakes not yet forgotten; the memory of a quake
    // that has records already stays as it is. A file written when the
    // memory belonged to names alone cannot tell what each name posted to:
    // of a destination whose name now has an identity it keeps where each
    // part went (so that a cancellation or a correction still follows it)
    // and the posts of the day (a count only holds back), never the reply
    // chain nor the reports "変化のあった報だけ" compares with. Returns why
    // nothing was taken (not JSON of that form), or empty.
    std::string RestoreMemory(const std::string& text);

    // Information without an event id names no quake of its own: a
    // correction or a cancellation of it joins the newest quake remembered
    // with a report of its part and number, if there is one.
    void FindQuake(TQuakeReport& report) const;
    // Decides once for a bulletin of this report, given the destinations it
    // could go to, and notes the record's time. A report taken before (the
    // same key and identity) is skipped, and so is one numbered before a
    // report taken of its part. With SignificantOnly each destination
    // compares with the newest report of the kind it posted; while one is
    // still under way there, the comparison waits for the bulletin's turn
    // (Recheck). The daily limit counts the bulletins posted today and those
    // still under way, whose slot this decision reserves. Each destination
    // it goes to has the report's part decided.
    TPolicyDecision Decide(const TQuakeReport& report, const std::vector<std::string>& destinations);
    // Why a bulletin decided for a destination no longer goes there, when
    // its first try is due (everything before it there has ended): no
    // longer a change, or its original is not there; empty when it goes.
    std::string Recheck(const std::string& destination, const TQuakeReport& report,
                        bool followsOriginal) const;
    // The bulletin reached its first destination: it counts once for today
    // (its reserved slot becomes the count).
    void BulletinPosted(bool reserved);
    // A bulletin that held a slot was given up or dropped everywhere.
    void Release();

    // The post a new post of the quake replies to on that destination; empty
    // without ReplyChain (unless always) or when no earlier post of the quake
    // is known.
    TReplyTarget ReplyTarget(const std::string& destination, const std::string& quake,
                             bool always = false);
    // A post of this report succeeded on that destination: its part is
    // posted, the newest report posted there, and the chain. A post that
    // replied to nothing starts the chain anew from itself.
    void PostSucceeded(const std::string& destination, const TQuakeReport& report,
                       const TPostRef& post, bool replied);
    // A bulletin of this report decided for that destination ended there
    // without a post: given up after its tries (mayHavePosted: a try went
    // out without a clear answer), or dropped before them.
    void PostGivenUp(const std::string& destination, const TQuakeReport& report,
                     bool mayHavePosted);
    // Where the destination stands with the quake over all its parts, and
    // with the part of a report.
    TQuakeState StateOn(const std::string& destination, const std::string& quake) const;
    TQuakeState PartOn(const std::string& destination, const TQuakeReport& report) const;
    // The record is a cancellation of a quake whose warnings were
    // decided, posted or perhaps posted somewhere: it goes out there
    // whatever the send conditions say.
    bool CancelsQuakeThatWent(const TRecord& record) const;

    // Today's count of bulletins (0 when PostedDate is another day), and the
    // bulletins under way that hold a slot.
    int TodayCount() const;
    int Reserved() const { return FReserved; }
    // Today's posts on one destination, and its bulletins under way there,
    // which its daily limit counts too.
    int TodayCountOn(const std::string& destination) const;
    int ReservedOn(const std::string& destination) const;

private:
    // One destination's memory of a quake.
    struct TOnDestination {
        // Where each part of the quake (TQuakeReport::Part) stands here.
        std::map<std::string, TQuakeState> Parts;
        std::optional<TQuakeReport> Highest; // the highest report number posted
        int HighestIntensity = 0;            // strong motion, tenths
        // The latest earthquake and tsunami information posted.
        std::optional<TQuakeReport> LastQuakeInfo;
        std::optional<TQuakeReport> LastTsunamiInfo;
        TReplyTarget Chain;

        TQuakeState Part(const std::string& part) const;
        TQuakeState Whole() const;
    };
    struct TQuakeMemory {
        TBootClock::time_point LastRecord{};
        bool Information = false; // remembered a day rather than 30 minutes
        std::string PostedDay; // yyyymmdd of the last post anywhere; empty: none
        std::set<std::string> Taken;
        std::map<std::string, long> Newest; // the highest report number taken, per part
        std::map<std::string, TOnDestination> Destinations; // by KeyOf
    };

    std::string Today() const;
    // Where a destination's memory is kept: its name and what it posts to.
    std::string KeyOf(const std::string& destination) const;
    // The key is one of the destination's, whatever it posted to.
    static bool OfName(const std::string& key, const std::string& destination);
    // A part of the quake still decided under another key of the
    // destination while none waits under key: it was decided before the
    // destination's account changed.
    TQuakeState* DecidedBefore(TQuakeMemory& memory, const std::string& destination,
                               const std::string& key, const std::string& part);
    // Frees the slot a bulletin under way held on the destination's day, the
    // current key's first; nothing when none holds one.
    void ReleaseSlot(const std::string& destination);
    void Forget();
    void Changed() const;
    // The quake's memory while it lasts, and a destination's part of it.
    const TQuakeMemory* Find(const std::string& quake) const;
    const TOnDestination* FindOn(const std::string& destination, const std::string& quake) const;
    // The destination's part of a quake's memory, under its current key.
    const TOnDestination* OnOf(const TQuakeMemory& memory, const std::string& destination) const;
    bool Significant(const TQuakeReport& report, const TOnDestination* memory) const;
    bool InformationSignificant(const TQuakeReport& report, const TOnDestination* memory) const;
    // A bulletin that compares with this report is still under way there.
    static bool ComparisonPending(const TQuakeReport& report, const TOnDestination& on);
    // A report posted there becomes what later ones compare with.
    static void RememberCompared(TOnDestination& on, const TQuakeReport& report);
    // The chain of a quake on a destination goes on from a post of it.
    static void ExtendChain(TReplyTarget& chain, const TPostRef& post, bool replied);
    // Why a report numbered before one taken of its part is not posted; empty
    // when it is not (and then its number counts).
    static std::string EarlierReport(const TQuakeReport& report, TQuakeMemory& memory);
    // The report goes only where the reports of its part went.
    static bool FollowsOriginal(const TQuakeReport& report, const TQuakeMemory& memory);
    // Why a report does not go to a destination; empty when it does.
    std::string SkipReason(const std::string& destination, const TQuakeReport& report,
                           const TOnDestination* memory, bool followsOriginal) const;
    static TBootClock::duration MemorySpan(const TQuakeMemory& memory);
    void Count();

    // A destination's rules and what it sets of its own, or the settings'.
    TAccountRules RulesOf(const std::string& destination) const;
    bool SignificantOnlyFor(const std::string& destination) const;
    bool ReplyChainFor(const std::string& destination) const;
    int DailyLimitFor(const std::string& destination) const;
    // Why the destination's rules keep the report from it; empty when they
    // do not. At the head of its queue (settled) only what is there counts
    // as taken, not what is still decided.
    std::string RulesRefusal(const std::string& destination, const TQuakeReport& report,
                             const TOnDestination* on, bool settled) const;
    // The destination's daily limit is reached by its posts of the day and
    // those under way.
    bool LimitReached(const std::string& destination) const;
    // Keeps of the decision's destinations those within their daily limit,
    // and those past it that a correction of what went there follows;
    // false, the destinations left as they were, when the limit keeps it
    // from every one.
    bool WithinDailyLimits(const TQuakeReport& report, const TQuakeMemory& memory,
                           TPolicyDecision& decision) const;
    // A post on the destination's day, under its key.
    void CountPostOn(const std::string& key);

    // One destination's posts of a day and its bulletins under way.
    struct TDaily {
        std::string Day; // yyyymmdd; empty: none
        int Count = 0;
        int Reserved = 0;
    };

    TPostingSettings& FSettings;
    TClock FClock;
    TBootNow FBootNow;
    TUtcNow FUtcNow;
    TCountChanged FCountChanged;
    TCountChanged FMemoryChanged;
    std::map<std::string, TQuakeMemory> FQuakes;
    int FReserved = 0;
    TRulesOf FRules;
    TIdentityOf FIdentities;
    std::map<std::string, TDaily> FDaily; // by KeyOf
    // The remembered quakes came from a program that counted the day's
    // bulletins for all destinations together: on that day a destination
    // without a count of its own starts from that count.
    std::string FSeedDay;
    int FSeedCount = 0;
};

} // namespace tobrel
