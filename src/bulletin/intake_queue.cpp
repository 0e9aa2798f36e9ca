#include "bulletin/intake_queue.h"

#include <exception>
#include <stdexcept>

#include "common/log_files.h"

namespace tobrel {

namespace {

constexpr const char* kTickLabel = "TOptionsForm.MakeList.Timer1Timer";

// Hands one non-empty line to the processor for its record type.
void Dispatch(const std::string& line, TRecordProcessor& processor) {
    const char first = line.front();
    if (first < '0' || first > '9') {
        // Quote the whole first character, also when it takes several bytes.
        std::size_t n = 1;
        while (n < line.size() && (static_cast<unsigned char>(line[n]) & 0xC0) == 0x80)
            ++n;
        throw std::invalid_argument("'" + line.substr(0, n) + "' is not a valid integer value");
    }
    const int type = first - '0';
    if (type == 7)
        return; // accepted and discarded
    if (type == 5)
        processor.PostKMMTweet(line);
    else if (type < 5)
        processor.PostTweet(line);
    // 6, 8 and 9 are not handled.
}

} // namespace

std::string TIntakeQueue::Pop() {
    std::string line = std::move(FLines.front());
    FLines.pop_front();
    return line;
}

void Timer1Timer(TIntakeQueue& queue, TRecordProcessor* processor,
                 const std::function<void(bool)>& setTimerEnabled) {
    setTimerEnabled(false);
    try {
        if (!queue.Empty() && processor != nullptr) {
            const std::string line = queue.Pop();
            if (!line.empty())
                Dispatch(line, *processor);
        }
    } catch (const std::exception& e) {
        WriteErrorLog(kTickLabel, e.what());
    } catch (...) {
        WriteErrorLog(kTickLabel, "unknown failure");
    }
    setTimerEnabled(true);
}

} // namespace tobrel
