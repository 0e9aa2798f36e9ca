#include "bulletin/intake_queue.h"

#include <algorithm>
#include <exception>

#include "bulletin/record_kind.h"
#include "common/log_files.h"

namespace tobrel {

namespace {

constexpr const char* kTickLabel = "TOptionsForm.MakeList.Timer1Timer";

// Hands one non-empty line to the processor for its record type, the whole
// first field; a line of any other first field is skipped with one line in
// the error log.
void Dispatch(const std::string& line, TSteadyTime received, TRecordProcessor& processor) {
    switch (RecordKindOf(line)) {
    case TRecordKind::rkEew:
        processor.PostTweet(line, received);
        return;
    case TRecordKind::rkStrongMotion:
        processor.PostKMMTweet(line, received);
        return;
    case TRecordKind::rkQuakeInfo:
        processor.PostQuakeInfo(line, received);
        return;
    case TRecordKind::rkTsunamiInfo:
        processor.PostTsunamiInfo(line, received);
        return;
    case TRecordKind::rkTsunamiObs:
    case TRecordKind::rkLongPeriod:
    case TRecordKind::rkNankai:
        processor.PostLaterInfo(line, received);
        return;
    case TRecordKind::rkNone:
        break;
    }
    WriteErrorLog(kTickLabel,
                  "'" + ShownRecordType(line) + "' is not a record type; the line is skipped");
}

} // namespace

void TIntakeQueue::Push(std::string line, TSteadyTime received) {
    if (FOnLine)
        FOnLine(line);
    if (!FServed) {
        ++FDropped;
        return;
    }
    FEntries.push_back({std::move(line), {}, {}, received});
    Pushed();
}

void TIntakeQueue::PushJob(std::function<void()> job, TSteadyTime notBefore) {
    FEntries.push_back({{}, std::move(job), notBefore, {}});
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
    FDropped += static_cast<std::size_t>(std::erase_if(
        FEntries, [](const TIntakeEntry& entry) { return !entry.Job; }));
}

void TIntakeQueue::EndDroppedRun() {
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
    for (const TIntakeEntry& entry : FEntries)
        first = std::min(first, entry.NotBefore);
    return first;
}

void Timer1Timer(TIntakeQueue& queue, TRecordProcessor* processor,
                 const std::function<void(bool)>& setTimerEnabled, TSteadyTime now) {
    setTimerEnabled(false);
    try {
        if (processor != nullptr) {
            if (std::optional<TIntakeEntry> entry = queue.PopDue(now)) {
                if (entry->Job)
                    entry->Job();
                else if (!entry->Line.empty())
                    Dispatch(entry->Line, entry->Received, *processor);
            }
        }
    } catch (const std::exception& e) {
        WriteErrorLog(kTickLabel, e.what());
    } catch (...) {
        WriteErrorLog(kTickLabel, "unknown failure");
    }
    setTimerEnabled(true);
}

std::optional<std::chrono::milliseconds> NextTickDelay(const TIntakeQueue& queue, TSteadyTime now,
                                                       std::optional<TSteadyTime> lastTickEnd) {
    const std::optional<TSteadyTime> due = queue.NextDue();
    if (!due)
        return std::nullopt;
    TSteadyTime at = *due;
    if (lastTickEnd)
        at = std::max(at, *lastTickEnd + IntakePace);
    if (at <= now)
        return std::chrono::milliseconds(0);
    // Rounded up, so the tick never comes before its time.
    return std::chrono::ceil<std::chrono::milliseconds>(at - now);
}

} // namespace tobrel
