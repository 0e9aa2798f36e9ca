#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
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

class TLaneOwner;

// One destination's lane: its queue of bulletins, posted in order with one
// post in flight at a time, their tries and retries, the looks for the post an
// earlier try may have made, and the outcome of its last try. The dispatcher
// (TBulletinDispatcher) hands each bulletin to the lanes; each goes on by
// itself on the dispatcher's pool and continues its own reply chain.
// Before a bulletin's first try the policy looks again
// (TPostingPolicy::Recheck): a report that is no longer a change there, or a
// correction whose original is not there, is dropped with a Skip line. A post
// that fails for a passing reason (no HTTP answer, 5xx, 429) is tried twice
// more, about 2 s and then about 5 s later (after a 429, a second after the
// rate-limit reset when that is at most 60 s away), at the head of the queue.
// A bulletin waiting behind a later bulletin of the same quake and kind is
// dropped ("Skip: … 新しい報があります"), unless it is a cancellation, a
// correction, a final report or tsunami information
// (TQuakeReport::Supersedes); a retry whose earlier try may have posted is
// not dropped so: it looks for that post first where the destination can
// (a post found counts), and is given up as perhaps posted where it cannot.
// One whose line reached the program more than 10 minutes ago (time asleep
// included) is dropped too ("古い報です"), unless it cancels a quake that
// destination posted or may have. Earthquake and tsunami information has its
// area lists cut to the destination's length limit. A post that replied and
// was refused (a 4xx other than 401 and 429: the post it replied to was
// deleted, most likely) is made once more at once without the reply, and the
// quake's chain goes on from it. A try after one whose post's request reached
// the server without a clear answer (no answer, 5xx, stopped while it waited:
// TPostResult::MayHavePosted) asks the destination to look for that post
// first, so a retry never posts twice; on a destination that can neither look
// nor tell a repeat (TDestination::RetriesSafely) such a bulletin is given up
// for a person to check instead. A try whose request never reached the server
// (the name did not resolve, the connection was refused, TLS failed or timed
// out) made no post: it is tried again, and its text, when the last try fails
// so, is "not posted". When the last try fails, the bulletin's text goes to
// the error log for a person to post by hand. Every end of a bulletin on the
// lane reaches the policy (posted, given up, perhaps posted), which keeps
// where each quake stands there.
class TDestinationLane {
public:
    static constexpr int MaxTries = 3;
    static constexpr std::chrono::seconds FirstRetryDelay{2};
    static constexpr std::chrono::seconds SecondRetryDelay{5};
    static constexpr std::chrono::seconds LongestRateLimitWait{60};
    // A bulletin that has waited longer since its line reached the program
    // is not posted ("古い報です"), unless it cancels a quake the destination
    // posted.
    static constexpr std::chrono::minutes LongestWait{10};

    // A bulletin handed to the lanes, shared by all of them.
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
    // The lane's last try and queue, for the program's state file.
    struct TLaneRecord {
        std::string Name;
        std::int64_t LastTryUnix = 0; // when its last try ended; 0: none yet
        bool LastOk = false;
        std::string LastResult; // "posted", or what failed
        int Waiting = 0;        // bulletins queued, the one under way included
    };

    TDestinationLane(TDestination* destination, TLaneOwner& owner);

    TDestination& Destination() const { return *FDestination; }
    // The try goes to the end of the queue.
    void Enqueue(TTry attempt) { FQueue.push_back(std::move(attempt)); }
    // Drops what has to go from the head of the queue and starts its first
    // try when it is due and no other is in flight.
    void Advance();
    // A post is queued or under way.
    bool Busy() const { return FInFlight || !FQueue.empty(); }
    bool InFlight() const { return FInFlight.has_value(); }
    // When the try at the head of the queue is due; nothing while none waits.
    std::optional<TSteadyTime> Due() const;
    TLaneRecord Record() const;
    // Gives up the try under way and every one queued (the program ends).
    void Abandon();

private:
    // Keeps the outcome of a try that ended on the lane.
    void Note(bool ok, const std::string& result);

    // Drops the head of the queue when it has to go; true if it did.
    bool DropHead();
    // The head of the queue gave way to a newer bulletin of its quake.
    bool Superseded();
    // Takes the head out of the queue after a Skip line: the destination is
    // done with it without a post.
    void DropFirst(const std::string& text1, const std::string& why);
    // A look-only try ended.
    void LookEnded(const TTry& done, const TPostResult& result);
    // A failure inside Tobrel while a try starts or ends (an exception) ends
    // that try as failed (Broke); the other destinations and the next
    // bulletins go on.
    void Start(TTry next);
    void Ended(const TPostResult& result);
    void EndTry(const TTry& done, const TPostResult& result);
    // A try that failed inside Tobrel: given up on its destination, with one
    // error-log line; never throws.
    void Broke(const TTry& broken, const std::string& failure, bool mayHavePosted);
    TPostRequest RequestFor(const TTry& attempt) const;
    // A refusal of a post that replied: other than 401 and 429, the post it
    // replied to may be gone.
    static bool ReplyRefused(const TPostResult& result);
    void Succeeded(TState& state, const TPostResult& result, bool replied);
    // The destination is done with the bulletin without posting it, or after.
    void LaneDone(const std::shared_ptr<TState>& state);
    // Queues the next try at the head of the queue, or gives up.
    void RetryOrGiveUp(const TTry& done, const TPostResult& result);
    void GiveUp(const TState& state, const std::string& why, bool mayHavePosted);
    // Gives the bulletin up on the destination, which is then done with it.
    void GiveUpOn(const std::shared_ptr<TState>& state, const std::string& why,
                  bool mayHavePosted);
    // The policy learns that the destination is done with a bulletin without a post.
    void NotPosted(const TState& state, bool mayHavePosted);

    TDestination* FDestination;
    TLaneOwner& FOwner;
    std::deque<TTry> FQueue;
    std::optional<TTry> FInFlight;
    std::int64_t FLastTryUnix = 0;
    bool FLastOk = false;
    std::string FLastResult;
};

// What the lanes of a dispatcher share of it: the policy, the pool the posts
// run on, the clocks, and where the lines of what became of a bulletin go.
class TLaneOwner {
public:
    virtual TPostingPolicy& Policy() = 0;
    virtual THttpsPool& Pool() = 0;
    virtual TSteadyTime SteadyNow() const = 0;
    virtual std::int64_t UnixNow() const = 0;
    // The program ends: no new try starts.
    virtual bool Closing() const = 0;
    // A line for the log page: text1 "Skip", "Retry" or "Give up", text2
    // what happened.
    virtual void Say(const std::string& text1, const std::string& text2) = 0;
    // A bulletin entered a queue or a try ended.
    virtual void Changed() = 0;

    static std::string Label(const TDestinationLane::TState& state);
    // What became of the bulletin on one destination: "<label>: <destination>: <what>".
    void SayOn(const std::string& text1, const TDestinationLane::TState& state,
               const std::string& destination, const std::string& what);

protected:
    ~TLaneOwner() = default;
};

} // namespace tobrel
