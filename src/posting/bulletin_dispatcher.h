#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bulletin/intake_queue.h"
#include "bulletin/tweet_poster.h"
#include "posting/destination.h"
#include "posting/post_at_once.h"
#include "posting/posting_policy.h"
#include "posting/quake_report.h"

namespace tobrel {

// Where the dispatcher's own lines go: Text1 "Skip", "Retry" or "Give up",
// Text2 what happened (the log page shows them and writes the info log).
using TPostingReport = std::function<void(const std::string& text1, const std::string& text2)>;

// Hands each composed bulletin to the posting policy once and, when it is to
// go out, to every enabled destination at once (a slow or dead server delays
// only its own post); each destination continues its own reply chain. A post that fails for a passing
// reason (no HTTP answer, 5xx, 429) is tried twice more on that destination,
// about 2 s and then about 5 s later (after a 429, at the rate-limit reset
// when that is at most 60 s away), from the intake queue, where the waiting
// try holds up nothing behind it. A try that a newer report of the same quake
// has overtaken is dropped; a destination that took the bulletin is never
// posted to again. When the last try fails, the bulletin's text goes to the
// error log for a person to post by hand.
class TBulletinDispatcher : public TTweetPoster {
public:
    using TSteadyNow = std::function<TSteadyTime()>;
    using TUnixNow = std::function<std::int64_t()>;

    static constexpr int MaxTries = 3;
    static constexpr std::chrono::seconds FirstRetryDelay{2};
    static constexpr std::chrono::seconds SecondRetryDelay{5};
    static constexpr std::chrono::seconds LongestRateLimitWait{60};

    TBulletinDispatcher(TPostingPolicy& policy, TIntakeQueue& queue);

    void AddDestination(TDestination* destination) { FDestinations.push_back(destination); }
    void SetReport(TPostingReport report) { FReport = std::move(report); }
    // Called at least every 250 ms while a bulletin's first tries wait for
    // the network.
    void SetPump(TPumpCallBack pump) { FPump = std::move(pump); }
    // Where the times come from; tests place them.
    void SetClocks(TSteadyNow steadyNow, TUnixNow unixNow);

    void PostBulletin(const TBulletin& bulletin) override;
    // A text alone is a bulletin without a record.
    std::string PostTweet(const std::string& text) override;
    std::string PostTweet(const std::string& text, const std::string& fileName) override;

    // The program ends: every try still waiting is given up, each bulletin's
    // text going to the error log (the queue that held them is cleared next).
    void AbandonWaitingTries();

private:
    struct TState {
        TBulletin Bulletin;
        std::optional<TQuakeReport> Report;
        std::uint64_t Sequence = 0;
        std::string IdempotencyKey;
        bool Counted = false;
    };

    void Try(const std::shared_ptr<TState>& state, TDestination* destination, int attempt);
    TPostRequest RequestFor(const TState& state, const TDestination& destination);
    // What follows a try's result: the chain and the count, a retry, or
    // giving up.
    void Handle(const std::shared_ptr<TState>& state, TDestination* destination, int attempt,
                const TPostResult& result);
    void Succeeded(TState& state, TDestination& destination, const TPostResult& result);
    // Queues the next try, or gives up; true when a try was queued.
    bool ScheduleRetry(const std::shared_ptr<TState>& state, TDestination* destination,
                       int attempt, const TPostResult& result);
    void GiveUp(const TState& state, const std::string& destination, const std::string& why);
    std::string Label(const TState& state) const;
    void Say(const std::string& text1, const std::string& text2);

    TPostingPolicy& FPolicy;
    TIntakeQueue& FQueue;
    std::vector<TDestination*> FDestinations;
    TPostingReport FReport;
    TPumpCallBack FPump;
    TSteadyNow FSteadyNow;
    TUnixNow FUnixNow;
    std::uint64_t FSequence = 0;
    std::int64_t FRunId = 0;
    // The newest bulletin handed out per quake, while tries of older ones wait.
    std::map<std::string, std::uint64_t> FNewest;
    // The tries waiting in the queue, by a number of their own.
    struct TWaitingTry {
        std::shared_ptr<TState> State;
        std::string Destination;
        int Attempt = 0;
    };
    std::map<std::uint64_t, TWaitingTry> FWaitingTries;
    std::uint64_t FNextWaitingTry = 0;
};

} // namespace tobrel
