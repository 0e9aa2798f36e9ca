#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tobrel {

// JMA's seismic intensity classes, ranked 1 to 9: 1, 2, 3, 4, 5弱, 5強, 6弱,
// 6強, 7. Record lines write them "1" ... "4", "5-", "5+", "6-", "6+", "7".
inline constexpr int IntensityRanks = 9;

// The rank of a class as a record line writes it; nothing for anything else.
std::optional<int> ReadIntensityClass(std::string_view text);
// "5-" for rank 5; empty outside 1 to 9.
std::string IntensityClassText(int rank);
// "5弱" for rank 5, as a post writes it; empty outside 1 to 9.
std::string IntensityWords(int rank);

} // namespace tobrel
