#pragma once

#include <deque>
#include <functional>
#include <string>

namespace tobrel {

// First-in-first-out queue of record lines from the sibling, without a limit.
class TIntakeQueue {
public:
    void Push(std::string line) { FLines.push_back(std::move(line)); }
    bool Empty() const { return FLines.empty(); }
    std::size_t Count() const { return FLines.size(); }
    // Takes the oldest line out; the queue must not be empty.
    std::string Pop();
    void Clear() { FLines.clear(); }

private:
    std::deque<std::string> FLines;
};

// The two processors a record line can go to. Both catch and log their own
// failures.
class TRecordProcessor {
public:
    virtual ~TRecordProcessor() = default;
    virtual void PostTweet(const std::string& line) = 0;    // EEW records, types 0 to 4
    virtual void PostKMMTweet(const std::string& line) = 0; // strong-motion records, type 5
};

// The intake timer's tick. SetTimerEnabled switches the timer that calls it;
// it is off for the length of the tick and on again afterwards, whatever
// happened. processor is null while there is no Twitter client: the queue is
// then left as it is.
void Timer1Timer(TIntakeQueue& queue, TRecordProcessor* processor,
                 const std::function<void(bool)>& setTimerEnabled);

} // namespace tobrel
