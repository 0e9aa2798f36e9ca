/*
 * Converts JMA intensity classes between their ranks and two spellings, record text and post
 * words. It uses two parallel nine-entry tables indexed by rank minus one.
 */
#include "bulletin/intensity_class.h"

namespace tobrel {

namespace {

constexpr const char* ClassTexts[IntensityRanks] = {"1",  "2",  "3",  "4", "5-",
                                                    "5+", "6-", "6+", "7"};
constexpr const char* ClassWords[IntensityRanks] = {"1",   "2",   "3",   "4", "5弱",
                                                    "5強", "6弱", "6強", "7"};

} // namespace

std::optional<int> ReadIntensityClass(std::string_view text) {
    // Only an exact match counts: "5弱" or " 5-" gives nothing, and "5+" gives rank 6.
    for (int i = 0; i < IntensityRanks; ++i)
        if (text == ClassTexts[i])
            return i + 1;
    return std::nullopt;
}

std::string IntensityClassText(int rank) {
    return rank >= 1 && rank <= IntensityRanks ? ClassTexts[rank - 1] : "";
}

std::string IntensityWords(int rank) {
    return rank >= 1 && rank <= IntensityRanks ? ClassWords[rank - 1] : "";
}

} // namespace tobrel
