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
#include "posting/destination_lane.h"
#include "posting/posting_policy.h"
#include "posting/quake_report.h"
#include "services/common/destination.h"

namespace tobrel {

// Where the dispatcher's own lines go: Text1 "Skip", "Retry" or "Give up",
// Text2 what happened (the log page shows them and writes the info log).
using TPostingReport = std::function<void(const std::string& text1, const std::string& text2)>;

// Hands each composed bulletin to the posting policy once and, when it is to
// go out, into the lane (TDestinationLane) of every enabled destination the
// policy names; then it returns, never waiting for the network. The lanes post
// on one pool of conversations that Pump moves on; each keeps its own queue,
// tries and reply chain, so a slow or dead server delays only its own queue.
// Each try ends at most 30 s after it began.
class TBulletinDispatcher : public TTweetPoster, private TLaneOwner {
public:
    using TSteadyNow = std::function<TSteadyTime()>;
    using TUnixNow = std::function<std::int64_t()>;

    static constexpr int MaxTries = TDestinationLane::MaxTries;
    static constexpr std::chrono::seconds FirstRetryDelay = TDestinationLane::FirstRetryDelay;
    static constexpr std::chrono::seconds SecondRetryDelay = TDestinationLane::SecondRetryDelay;
    static constexpr std::chrono::seconds LongestRateLimitWait =
        TDestinationLane::LongestRateLimitWait;
    static constexpr std::chrono::minutes LongestWait = TDestinationLane::LongestWait;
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
    using TLaneRecord = TDestinationLane::TLaneRecord;
    std::vector<TLaneRecord> Records() const;
    // Called when a bulletin enters a queue or a try ends.
    void SetChanged(std::function<void()> changed) { FChanged = std::move(changed); }

    // The pool the posts run on, shared with the warm-ups of the destinations'
    // connections (TConnectionWarmer), so that a post finds the connection a
    // warm-up is opening.
    THttpsPool& Pool() override { return FPool; }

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
    using TState = TDestinationLane::TState;

    TPostingPolicy& Policy() override { return FPolicy; }
    TSteadyTime SteadyNow() const override { return FSteadyNow(); }
    std::int64_t UnixNow() const override { return FUnixNow(); }
    bool Closing() const override { return FClosing; }
    void Say(const std::string& text1, const std::string& text2) override;
    void Changed() override;

    TPostingPolicy& FPolicy;
    std::vector<std::unique_ptr<TDestinationLane>> FLanes;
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
