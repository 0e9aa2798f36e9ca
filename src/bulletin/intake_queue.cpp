/*
 * Holds record lines and timed jobs in one deque and feeds them, one per timer tick, to a
 * TRecordProcessor. Push reads each line once into its record and shows it to the OnLine observer.
 * It then queues the line, or counts it as dropped while the queue is not served; PushJob queues
 * work for a later time. Timer1Timer takes the oldest due entry, and NextTickDelay keeps ticks at
 * least IntakePace apart. A line's NotBefore is left at its default, so lines are due at once,
 * while a job waits for its time without blocking the entries behind it.
 */
#include "bulletin/intake_queue.h"

#include <algorithm>
#include <exception>

#include "bulletin/record_kind.h"
#include "common/log_files.h"

namespace tobrel {

namespace {

constexpr const char* kTickLabel = "TOptionsForm.MakeList.Timer1Timer";

} // namespace

void HandRecord(const TRecordRef& record, TSteadyTime received, TRecordProcessor& processor) {
    switch (record->Kind) {
    case TRecordKind::rkEew:
        processor.PostTweet(record, received);
        return;
    case TRecordKind::rkStrongMotion:
        processor.PostKMMTweet(record, received);
        return;
    case TRecordKind::rkQuakeInfo:
        processor.PostQuakeInfo(record, received);
        return;
    case TRecordKind::rkTsunamiInfo:
        processor.PostTsunamiInfo(record, received);
        return;
    case TRecordKind::rkTsunamiObs:
    case TRecordKind::rkLongPeriod:
    case TRecordKind::rkNankai:
        processor.PostLaterInfo(record, received);
        return;
    // A record of kind rkNone reaches no processor; nothing is done with it.
    case TRecordKind::rkNone:
        break;
    }
}

void TIntakeQueue::Push(std::string line, TSteadyTime received) {
    // The one reading of the line: everything after takes its record.
    TRecordRef record = ReadSharedRecord(line);
    // The observer is told before the served check, so it sees dropped lines too.
    if (FOnLine)
        FOnLine(record);
    if (!FServed) {
        ++FDropped;
        return;
    }
    // NotBefore stays at the clock's earliest time, so the line is due at once; the line is moved
    // in only after ReadSharedRecord has read it.
    FEntries.push_back({std::move(line), std::move(record), {}, {}, received});
    Pushed();
}

void TIntakeQueue::PushJob(std::function<void()> job, TSteadyTime notBefore) {
    FEntries.push_back({{}, {}, std::move(job), notBefore, {}});
    Pushed();
}

void TIntakeQueue::SetServed(bool served) {
    if (served == FServed)
        return;
    FServed = served;
    if (served) {
        EndDroppedRun();
        return;
    }
    // Only lines are dropped here: jobs, which have a Job, stay and still run. The dropped count
    // joins the run that is reported when serving resumes.
    FDropped += static_cast<std::size_t>(std::erase_if(
        FEntries, [](const TIntakeEntry& entry) { return !entry.Job; }));
}

void TIntakeQueue::EndDroppedRun() {
    // The count is cleared before the report is made, so a second call reports nothing.
    const std::size_t dropped = FDropped;
    FDropped = 0;
    if (dropped > 0 && FDroppedReport)
        FDroppedReport(dropped);
}

void TIntakeQueue::Pushed() {
    if (FOnPush)
        FOnPush();
}

std::string TIntakeQueue::Pop() {
    std::string line = std::move(FEntries.front().Line);
    FEntries.pop_front();
    return line;
}

std::optional<TIntakeEntry> TIntakeQueue::PopDue(TSteadyTime now) {
    // The first entry in queue order whose time has come is taken, so a job due later is stepped
    // over rather than waited on.
    const auto due = std::find_if(FEntries.begin(), FEntries.end(),
                                  [now](const TIntakeEntry& entry) { return entry.NotBefore <= now; });
    if (due == FEntries.end())
        return std::nullopt;
    TIntakeEntry entry = std::move(*due);
    FEntries.erase(due);
    return entry;
}

std::optional<TSteadyTime> TIntakeQueue::NextDue() const {
    if (FEntries.empty())
        return std::nullopt;
    TSteadyTime first = FEntries.front().NotBefore;
    // Every entry is scanned because a job at the front may be due after an entry behind it.
    for (const TIntakeEntry& entry : FEntries)
        first = std::min(first, entry.NotBefore);
    return first;
}

void Timer1Timer(TIntakeQueue& queue, TRecordProcessor* processor,
                 const std::function<void(bool)>& setTimerEnabled, TSteadyTime now) {
    setTimerEnabled(false);
    try {
        // Without a processor nothing is popped, so entries wait in the queue instead of being
        // lost.
        if (processor != nullptr) {
            if (std::optional<TIntakeEntry> entry = queue.PopDue(now)) {
                // The job is checked first; an entry with neither a job nor a record is a line of
                // no known type.
                if (entry->Job)
                    entry->Job();
                else if (entry->Record)
                    HandRecord(entry->Record, entry->Received, *processor);
                else if (!entry->Line.empty())
                    WriteErrorLog(kTickLabel, "'" + ShownRecordType(entry->Line) +
                                                  "' is not a record type; the line is skipped");
            }
        }
    } catch (const std::exception& e) {
        WriteErrorLog(kTickLabel, e.what());
    } catch (...) {
        WriteErrorLog(kTickLabel, "unknown failure");
    }
    // Reached after either catch as well, so a failing job or processor never leaves the timer
    // off.
    setTimerEnabled(true);
}

std::optional<std::chrono::milliseconds> NextTickDelay(const TIntakeQueue& queue, TSteadyTime now,
                                                       std::optional<TSteadyTime> lastTickEnd) {
    const std::optional<TSteadyTime> due = queue.NextDue();
    if (!due)
        return std::nullopt;
    TSteadyTime at = *due;
    // Example: the entry is due now and the last tick ended 100 ms ago, so at moves to 150 ms from
    // now and the delay is 150 ms.
    if (lastTickEnd)
        at = std::max(at, *lastTickEnd + IntakePace);
    if (at <= now)
        return std::chrono::milliseconds(0);
    // Rounded up, so the tick never comes before its time.
    return std::chrono::ceil<std::chrono::milliseconds>(at - now);
}

} // namespace tobrel
