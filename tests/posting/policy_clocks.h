#pragma once

#include <chrono>
#include <cmath>

#include "posting/posting_policy.h"

namespace tobrel::test {

// The policy's boot clock and UTC as they go beside a local clock that no
// one steps: each moves as now moves from start (the boot clock from a
// hundred hours after boot, UTC from 13 December 2026 00:00).
inline void FollowLocalClock(TPostingPolicy& policy, const TDateTime& now, TDateTime start) {
    using namespace std::chrono;
    auto since = [&now, start] { return milliseconds(std::llround((now - start) * 86'400'000.0)); };
    policy.SetMemoryClocks(
        [since] { return TBootClock::time_point(hours(100)) + since(); },
        [since] { return system_clock::time_point(seconds(1797120000)) + since(); });
}

} // namespace tobrel::test
