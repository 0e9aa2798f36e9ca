// libFuzzer target: arbitrary bytes as the file of the quakes the posting
// policy remembers across a restart (TobrelQuakes.json). Built with clang when
// TOBREL_FUZZ is on (see CMakeLists).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/date_time.h"
#include "fuzz_support.h"
#include "posting/posting_policy.h"

namespace {

// Fixed clocks, so that what is written twice is the same; Telegram posts to
// a place of its own, so that a file kept by names alone is taken over too.
void Place(tobrel::TPostingPolicy& policy) {
    using namespace std::chrono;
    policy.SetMemoryClocks([] { return tobrel::TBootClock::time_point(hours(1000)); },
                           [] { return system_clock::time_point(seconds(1797152400)); });
    policy.SetIdentities([](const std::string& destination) {
        return destination.starts_with("Telegram") ? std::string("Telegram:0123456789abcdef")
                                                   : std::string();
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tobrel;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const TDateTime now = EncodeDateTime(2026, 12, 13, 9, 0, 0);
    TPostingSettings settings;
    settings.ReplyChain = true;
    TPostingPolicy policy(settings, [now] { return now; });
    Place(policy);
    if (!policy.RestoreMemory(text).empty())
        return 0;
    // What was taken back is written out as a file that reads back the same.
    const std::string written = policy.MemoryText();
    TPostingPolicy again(settings, [now] { return now; });
    Place(again);
    TOBREL_FUZZ_CHECK(again.RestoreMemory(written).empty());
    TOBREL_FUZZ_CHECK(again.MemoryText() == written);
    return 0;
}
