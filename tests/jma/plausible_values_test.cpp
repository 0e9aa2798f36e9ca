// One check of a quake's values serves the record line, the map and the
// estimates: what it drops, neither of them shows.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "jma/plausible_values.h"

using namespace tobrel;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

} // namespace

TEST(PlausibleValues, EachValueWithinItsRange) {
    struct TCase {
        TQuakeValues Given;
        TQuakeValues Kept;
        std::vector<std::string> Dropped;
    };
    const TCase cases[] = {
        {{37.5, 137.2, 10, 7.4}, {37.5, 137.2, 10, 7.4}, {}},
        {{}, {}, {}},
        // The edges are kept.
        {{-90, -180, 0, -3}, {-90, -180, 0, -3}, {}},
        {{90, 180, 1000, 10}, {90, 180, 1000, 10}, {}},
        // Just past them is not; a place needs both its halves.
        {{90.01, 137.2, 1000.5, 10.1},
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
         {"latitude 90.01", "longitude 137.2", "depth 1000.5 km", "magnitude 10.1"}},
        {{37.5, -180.5, -0.5, -3.5},
         {},
         {"latitude 37.5", "longitude -180.5", "depth -0.5 km", "magnitude -3.5"}},
        {{37.5, std::nullopt, 10, 7.4}, {std::nullopt, std::nullopt, 10, 7.4}, {"latitude 37.5"}},
        // What no number is.
        {{NaN, 137.2, Infinity, -Infinity},
         {},
         {"latitude nan", "longitude 137.2", "depth inf km", "magnitude -inf"}},
        {{37.5, 137.2, 1e20, 7.4}, {37.5, 137.2, std::nullopt, 7.4}, {"depth 1e+20 km"}},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> dropped;
        const TQuakeValues kept = CheckQuakeValues(c.Given, &dropped);
        EXPECT_EQ(kept, c.Kept) << (dropped.empty() ? "" : dropped[0]);
        EXPECT_EQ(dropped, c.Dropped);
    }
}
