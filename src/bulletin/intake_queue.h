#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "bulletin/record.h"
#include "common/boot_clock.h"

namespace tobrel {

// The intake's and the posting's times: on the clock that counts the time
// asleep (TBootClock), so that how long a line has waited is true after a
// suspend.
using TSteadyTime = TBootClock::time_point;

// The pace of the intake: one entry per tick, ticks this far apart while
// entries wait.
inline constexpr std::chrono::milliseconds IntakePace{250};

// One waiting entry: a record line from the sibling, read once into its
// record (null for a line of no known type), with the time the data message
// that brought it was handled, or a job the program queued for later, which
// runs no earlier than NotBefore.
struct TIntakeEntry {
    std::string Line;
    TRecordRef Record;
    std::function<void()> Job;
    TSteadyTime NotBefore{};
    TSteadyTime Received{};
};

// First-in-first-out queue of record lines from the sibling, and of jobs that
// wait for their time there without holding up the entries behind them.
// While nothing serves it (no destination to post to), lines are counted and
// dropped instead of kept: kept, they would all go out as if new once a
// destination is switched on. A run of dropped lines is reported once, when
// it ends.
class TIntakeQueue {
public:
    void Push(std::string line, TSteadyTime received = TBootClock::now());
    void PushJob(std::function<void()> job, TSteadyTime notBefore);
    // Whether anything serves the queue. Switched off, the lines waiting are
    // dropped too; switched on, a run of drops ends.
    void SetServed(bool served);
    bool Served() const { return FServed; }
    // Lines dropped in the run under way.
    std::size_t Dropped() const { return FDropped; }
    // Receives the count of a run of dropped lines when it ends.
    void SetDroppedReport(std::function<void(std::size_t count)> report) {
        FDroppedReport = std::move(report);
    }
    // Ends the run under way now (the program ends): reports it, if any.
    void EndDroppedRun();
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
    // Called with the record of every line pushed, kept or dropped (null for
    // a line of no known type).
    void SetOnLine(std::function<void(const TRecordRef&)> onLine) { FOnLine = std::move(onLine); }

private:
    void Pushed();

    std::deque<TIntakeEntry> FEntries;
    std::function<void()> FOnPush;
    std::function<void(const TRecordRef&)> FOnLine;
    bool FServed = true;
    std::size_t FDropped = 0;
    std::function<void(std::size_t)> FDroppedReport;
};

// The processors a record can go to, with the time its line reached the
// program. Each catches and logs its own failures.
class TRecordProcessor {
public:
    virtual ~TRecordProcessor() = default;
    // EEW records, types 0 to 4.
    virtual void PostTweet(const TRecordRef& record, TSteadyTime received) = 0;
    // Strong-motion records, type 5.
    virtual void PostKMMTweet(const TRecordRef& record, TSteadyTime received) = 0;
    // Earthquake information, type 6, and tsunami information, type 7.
    virtual void PostQuakeInfo(const TRecordRef& record, TSteadyTime received) = 0;
    virtual void PostTsunamiInfo(const TRecordRef& record, TSteadyTime received) = 0;
    // Tsunami observations (type 71), long-period ground motion (61) and the
    // Nankai Trough (8).
    virtual void PostLaterInfo(const TRecordRef& record, TSteadyTime received) = 0;
};

// Hands a record to its processor by its kind.
void HandRecord(const TRecordRef& record, TSteadyTime received, TRecordProcessor& processor);

// The intake timer's tick: takes the oldest entry that is due and hands its
// record to its processor by its kind or runs a job; a line of no known type
// is skipped with one error-log line. SetTimerEnabled
// switches the timer that calls it; it is off for the length of the tick and
// on again afterwards, whatever happened. processor is null while there is no
// Twitter client: the queue is then left as it is.
void Timer1Timer(TIntakeQueue& queue, TRecordProcessor* processor,
                 const std::function<void(bool)>& setTimerEnabled,
                 TSteadyTime now = TBootClock::now());

// How long the intake timer waits before its next tick: nothing while the
// queue is empty (no tick at all); otherwise until the first entry is due,
// but at least IntakePace after the end of the last tick. After a quiet
// spell a new line is thus taken at once.
std::optional<std::chrono::milliseconds> NextTickDelay(const TIntakeQueue& queue, TSteadyTime now,
                                                       std::optional<TSteadyTime> lastTickEnd);

} // namespace tobrel
