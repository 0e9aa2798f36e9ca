#include "bulletin/intake_queue.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "common/log_files.h"

namespace tobrel {

namespace {

constexpr const char* kTickLabel = "TOptionsForm.MakeList.Timer1Timer";

// Hands one non-empty line to the processor for its record type.
void Dispatch(const std::string& line, TSteadyTime received, TRecordProcessor& processor) {
    const char first = line.front();
    if (first < '0' || first > '9') {
        // Quote the whole first character, also when it takes several bytes.
        std::size_t n = 1;
        while (n < line.size() && (static_cast<unsigned char>(line[n]) & 0xC0) == 0x80)
            ++n;
        throw std::invalid_argument("'" + line.substr(0, n) + "' is not a valid integer value");
    }
    const int type = first - '0';
    if (type < 5)
        processor.PostTweet(line, received);
    else if (type == 5)
        processor.PostKMMTweet(line, received);
    else if (line.size() == 1 || line[1] == ',') {
        // The type is the whole first field: "60" is no type of ours.
        if (type == 6)
            processor.PostQuakeInfo(line, received);
        else if (type == 7)
            processor.PostTsunamiInfo(line, received);
        else if (type == 8)
            processor.PostLaterInfo(line, received);
    } else if (line.starts_with("61,") || line.starts_with("71,") || line == "61" ||
               line == "71") {
        processor.PostLaterInfo(line, received);
    }
    // 9 and other first fields are not handled.
}

} // namespace

void TIntakeQueue::Push(std::string line, TSteadyTime received) {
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
