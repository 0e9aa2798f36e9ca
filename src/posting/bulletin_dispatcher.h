#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bulletin/intake_queue.h"
#include "bulletin/tweet_poster.h"
#include "net/https_runner.h"
#include "posting/posting_policy.h"
#include "posting/quake_report.h"
#include "services/common/destination.h"

namespace tobrel {

// Where the dispatcher's own lines go: Text1 "Skip", "Retry" or "Give up",
// Text2 what happened (the log page shows them and writes the info log).
using TPostingReport = std::function<void(const std::string& text1, const std::string& text2)>;

// Hands each composed bulletin to the posting policy once and, when it is to
// go out, into the queue of every enabled destination the policy names; then
// it returns, never waiting for the network. Each destination posts its own
// queue in order, one post in flight at a time, on one pool of conversations
// that Pump moves on, and continues its own reply chain; a slow or dead
// server delays only its own queue. Before a bulletin's first try on a
// destination the policy looks again (TPostingPolicy::Recheck): a report
// that is no longer a change there, or a correction whose original is not
// there, is dropped with a Skip line. A post that fails for a passing reason
// (no HTTP answer, 5xx, 429) is tried twice more on that destination, about
// 2 s and then about 5 s later (after a 429, a second after the rate-limit
// reset when that is at most 60 s away), at the head of its queue. A bulletin
// waiting in a destination's queue behind a later bulletin of the same quake
// and kind is dropped there ("Skip: … 新しい報があります"), unless it is a
// cancellation, a correction, a final report or tsunami information
// (TQuakeReport::Supersedes); a retry whose earlier try may have posted is
// not dropped so: it looks for that post first where the destination can
// (a post found counts), and is given up as perhaps posted where it cannot.
// One whose line reached the program more than 10 minutes ago (time asleep
// included) is dropped there too ("古い報です"), unless it cancels a quake
// that destination posted or may have. Earthquake and tsunami information
// has its area lists cut to each destination's length limit. A post that
// replied and was refused (a 4xx other than 401 and 429: the post it replied
// to was deleted, most likely) is made once more at once without the reply,
// and the quake's chain on that destination goes on from it. A try after one
// whose post's request reached the server without a clear answer (no answer,
// 5xx, stopped while it waited: TPostResult::MayHavePosted) asks the
// destination to look for that post first, so a retry never posts twice; on
// a destination that can neither look nor tell a repeat
// (TDestination::RetriesSafely) such a bulletin is given up for a person to
// check instead. A try whose request never reached the server (the name did
// not resolve, the connection was refused, TLS failed or timed out) made no
// post: it is tried again on every destination, and its text, when the last
// try fails so, is "not posted".
// Each try ends at most 30 s after it began. When the last try fails, the
// bulletin's text goes to the error log for a person to post by hand. Every
// end of a bulletin on a destination reaches the policy (posted, given up,
// perhaps posted), which keeps where each quake stands there.
class TBulletinDispatcher : public TTweetPoster {
public:
    using TSteadyNow = std::function<TSteadyTime()>;
    using TUnixNow = std::function<std::int64_t()>;

    static constexpr int MaxTries = 3;
    static constexpr std::chrono::seconds FirstRetryDelay{2};
    static constexpr std::chrono::seconds SecondRetryDelay{5};
    static constexpr std::chrono::seconds LongestRateLimitWait{60};
    // A bulletin that has waited longer since its line reached the program
    // is not posted ("古い報です"), unless it cancels a quake the destination
    // posted.
    static constexpr std::chrono::minutes LongestWait{10};
    // Each try (session, picture, post) ends at most this long after it
    // began, whatever the server does.
    static constexpr std::chrono::seconds TryTimeLimit{30};
    // How often the transfers move on while a try is under way.
    static constexpr std::chrono::milliseconds TransferPace{5};

    explicit TBulletinDispatcher(TPostingPolicy& policy);
    ~TBulletinDispatcher() override;

    void AddDestination(TDestination* destination);
    void SetReport(TPostingReport report) { FReport = std::move(report); }
    // Called whenever posts start to wait or run: the owner then calls Pump
    // every few milliseconds until Busy is false.
    void SetWake(std::function<void()> wake) { FWake = std::move(wake); }
    // Where the times come from; tests place them.
    void SetClocks(TSteadyNow steadyNow, TUnixNow unixNow);
    // The time a try may take (TryTimeLimit; tests shorten it).
    void SetTryTimeLimit(std::chrono::milliseconds limit);

    void PostBulletin(const TBulletin& bulletin) override;
    // A text alone is a bulletin without a record.
    std::string PostTweet(const std::string& text) override;
    std::string PostTweet(const std::string& text, const std::string& fileName) override;

    // Moves every destination's queue on: starts the posts whose turn has
    // come and takes in the outcomes of those that ended. Never waits.
    void Pump();
    // Posts are queued or under way.
    bool Busy() const;
    // When Pump is next needed: every TransferPace while a try (or anything
    // else on the pool) is under way, otherwise when the first queued try
    // comes due; nothing while nothing waits.
    std::optional<std::chrono::milliseconds> NextPumpIn() const;

    // Each destination's last try and queue, for the program's state file.
    struct TLaneRecord {
        std::string Name;
        std::int64_t LastTryUnix = 0; // when its last try ended; 0: none yet
        bool LastOk = false;
        std::string LastResult; // "posted", or what failed
        int Waiting = 0;        // bulletins queued, the one under way included
    };
    std::vector<TLaneRecord> Records() const;
    // Called when a bulletin enters a queue or a try ends.
    void SetChanged(std::function<void()> changed) { FChanged = std::move(changed); }

    // The pool the posts run on, shared with the warm-ups of the destinations'
    // connections (TConnectionWarmer), so that a post finds the connection a
    // warm-up is opening.
    THttpsPool& Pool() { return FPool; }

    // The program ends: the tries under way get up to grace to finish, and
    // no new one starts; then whatever is left is given up (see
    // AbandonWaitingTries).
    void Finish(std::chrono::milliseconds grace);
    // Every post still queued or under way is given up, each bulletin's text
    // going to the error log: "may have been posted: check before posting it
    // by hand" for a try under way (or one after a try that may have
    // posted), "not posted" for one that never started.
    void AbandonWaitingTries();

private:
    struct TState {
        TBulletin Bulletin;
        std::optional<TQuakeReport> Report;
        TSteadyTime Received{}; // when its line reached the program
        std::chrono::system_clock::time_point Arrived{}; // the same on the wall clock
        std::uint64_t Sequence = 0;
        std::string IdempotencyKey;
        bool Counted = false;  // posted somewhere
        bool Reserved = false; // holds a slot of the daily limit
        bool FollowsOriginal = false; // TPolicyDecision::FollowsOriginal
        std::vector<std::string> FollowsOriginalOn; // TPolicyDecision::FollowsOriginalOn
        int Open = 0;          // destinations still to post it or drop it
    };
    // One try of a bulletin on one destination, due at NotBefore.
    struct TTry {
        std::shared_ptr<TState> State;
        int Attempt = 1;
        TSteadyTime NotBefore{};
        bool Replied = false; // the try's post replied to an earlier one
        // When the first try on this destination began (unset before it).
        std::chrono::system_clock::time_point FirstTry{};
        // An earlier try's post may have been made: look for it first.
        bool LookFirst = false;
        // The reply was refused: this try stands alone.
        bool WithoutReply = false;
        // A newer bulletin took its place: it only looks for the post an
        // earlier try may have made.
        bool LookOnly = false;
    };
    // A destination and its queue.
    struct TLane {
        TDestination* Destination = nullptr;
        std::deque<TTry> Queue;
        std::optional<TTry> InFlight;
        std::int64_t LastTryUnix = 0;
        bool LastOk = false;
        std::string LastResult;
    };
    // Keeps the outcome of a try that ended on the lane.
    void Note(TLane& lane, bool ok, const std::string& result);
    void Changed();

    void Advance(TLane& lane);
    // Drops the head of the queue when it has to go; true if it did.
    bool DropHead(TLane& lane);
    // The head of the queue gave way to a newer bulletin of its quake.
    bool Superseded(TLane& lane);
    // Takes the head out of the queue after a Skip line: the destination is
    // done with it without a post.
    void DropFirst(TLane& lane, const std::string& text1, const std::string& why);
    // A look-only try ended.
    void LookEnded(TLane& lane, const TTry& done, const TPostResult& result);
    // A failure inside Tobrel while a try starts or ends (an exception) ends
    // that try as failed (Broke); the other destinations and the next
    // bulletins go on.
    void Start(TLane& lane, TTry next);
    void Ended(TLane& lane, const TPostResult& result);
    void EndTry(TLane& lane, const TTry& done, const TPostResult& result);
    // A try that failed inside Tobrel: given up on its destination, with one
    // error-log line; never throws.
    void Broke(TLane& lane, const TTry& broken, const std::string& failure, bool mayHavePosted);
    TPostRequest RequestFor(const TTry& attempt, const TDestination& destination);
    // A refusal of a post that replied: other than 401 and 429, the post it
    // replied to may be gone.
    static bool ReplyRefused(const TPostResult& result);
    void Succeeded(TState& state, TDestination& destination, const TPostResult& result,
                   bool replied);
    // One destination is done with the bulletin without posting it, or after.
    void LaneDone(const std::shared_ptr<TState>& state);
    // Queues the next try at the head of the queue, or gives up.
    void RetryOrGiveUp(TLane& lane, const TTry& done, const TPostResult& result);
    void GiveUp(const TState& state, const std::string& destination, const std::string& why,
                bool mayHavePosted);
    // Gives the bulletin up on the lane's destination, which is then done with it.
    void GiveUpOn(TLane& lane, const std::shared_ptr<TState>& state, const std::string& why,
                  bool mayHavePosted);
    // The policy learns that a destination is done with a bulletin without a post.
    void NotPosted(const TState& state, const std::string& destination, bool mayHavePosted);
    std::string Label(const TState& state) const;
    void Say(const std::string& text1, const std::string& text2);
    // What became of the bulletin on one destination: "<label>: <destination>: <what>".
    void SayOn(const std::string& text1, const TState& state, const std::string& destination,
               const std::string& what);

    TPostingPolicy& FPolicy;
    std::vector<std::unique_ptr<TLane>> FLanes;
    THttpsPool FPool;
    TPostingReport FReport;
    std::function<void()> FWake;
    std::function<void()> FChanged;
    TSteadyNow FSteadyNow;
    TUnixNow FUnixNow;
    std::uint64_t FSequence = 0;
    std::string FRunId;
    bool FInPump = false;
    bool FClosing = false;
};

} // namespace tobrel
