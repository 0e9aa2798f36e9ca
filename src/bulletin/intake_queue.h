#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace tobrel {

using TSteadyTime = std::chrono::steady_clock::time_point;

// The pace of the intake: one entry per tick, ticks this far apart while
// entries wait.
inline constexpr std::chrono::milliseconds IntakePace{250};

// One waiting entry: a record line from the sibling, or a job the program
// queued for later (a post tried again), which runs no earlier than NotBefore.
struct TIntakeEntry {
    std::string Line;
    std::function<void()> Job;
    TSteadyTime NotBefore{};
};

// First-in-first-out queue of record lines from the sibling, without a limit,
// and of jobs that wait for their time there without holding up the entries
// behind them.
class TIntakeQueue {
public:
    void Push(std::string line);
    void PushJob(std::function<void()> job, TSteadyTime notBefore);
    bool Empty() const { return FEntries.empty(); }
    std::size_t Count() const { return FEntries.size(); }
    // Takes the oldest line out; the queue must not be empty.
    std::string Pop();
    // Takes out the oldest entry whose time has come; nothing when none has.
    std::optional<TIntakeEntry> PopDue(TSteadyTime now);
    // When the first entry will be due; nothing for an empty queue.
    std::optional<TSteadyTime> NextDue() const;
    void Clear() { FEntries.clear(); }
    // Called after every push (the intake timer then makes sure a tick comes).
    void SetOnPush(std::function<void()> onPush) { FOnPush = std::move(onPush); }

private:
    void Pushed();

    std::deque<TIntakeEntry> FEntries;
    std::function<void()> FOnPush;
};

// The two processors a record line can go to. Both catch and log their own
// failures.
class TRecordProcessor {
public:
    virtual ~TRecordProcessor() = default;
    virtual void PostTweet(const std::string& line) = 0;    // EEW records, types 0 to 4
    virtual void PostKMMTweet(const std::string& line) = 0; // strong-motion records, type 5
};

// The intake timer's tick: takes the oldest entry that is due and hands a
// line to its processor or runs a job. SetTimerEnabled switches the timer
// that calls it; it is off for the length of the tick and on again
// afterwards, whatever happened. processor is null while there is no Twitter
// client: the queue is then left as it is.
void Timer1Timer(TIntakeQueue& queue, TRecordProcessor* processor,
                 const std::function<void(bool)>& setTimerEnabled,
                 TSteadyTime now = std::chrono::steady_clock::now());

// How long the intake timer waits before its next tick: nothing while the
// queue is empty (no tick at all); otherwise until the first entry is due,
// but at least IntakePace after the end of the last tick. After a quiet
// spell a new line is thus taken at once.
std::optional<std::chrono::milliseconds> NextTickDelay(const TIntakeQueue& queue, TSteadyTime now,
                                                       std::optional<TSteadyTime> lastTickEnd);

} // namespace tobrel
