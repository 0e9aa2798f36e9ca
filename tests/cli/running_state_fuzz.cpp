// libFuzzer target: arbitrary bytes as the state file a running Tobrel leaves
// in its runtime folder for "tobrel status". Built with clang when TOBREL_FUZZ
// is on (see CMakeLists).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "posting/running_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tobrel;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto state = ParseRunningState(text, error);
    if (!state)
        return 0;
    // A state taken is written out as one that reads back the same.
    const std::string written = RunningStateToJson(*state);
    const auto again = ParseRunningState(written, error);
    TOBREL_FUZZ_CHECK(again && *again == *state);
    TOBREL_FUZZ_CHECK(RunningStateToJson(*again) == written);
    return 0;
}
