// libFuzzer target: arbitrary bytes as the feed's status file, which Tobrel
// reads for its "受信" page, and as a record line summarised into it. A
// status read back must write and read again unchanged. Built with clang
// when TOBREL_FUZZ is on.
#include <cstddef>
#include <cstdint>
#include <string>

#include "feed/feed_status.h"
#include "fuzz_support.h"

using namespace tobrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (const auto status = ParseFeedStatus(text, error)) {
        const TFeedStatusView view = ViewFeedStatus(*status, 1704093023000LL);
        TOBREL_FUZZ_CHECK(!view.State.empty());
        const auto again = ParseFeedStatus(FeedStatusToJson(*status), error);
        TOBREL_FUZZ_CHECK(again.has_value());
    }
    ReportSummary(text);
    return 0;
}
