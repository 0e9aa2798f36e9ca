/*
 * Implements the reconnect wait and the liveness deadline; every time comes from the caller in
 * milliseconds.
 */
#include "feed/connection_rules.h"

#include <algorithm>

namespace tobrel {

int TReconnectBackoff::NextDelaySeconds(long long nowMs) {
    // An up period of SteadyAfterMs restarts the wait at 1 s; otherwise the waits run 1, 2, 4, …
    // 32, 60, 60. Clearing FUpSinceMs counts each up period once.
    if (FUpSinceMs >= 0 && nowMs - FUpSinceMs >= SteadyAfterMs)
        Reset();
    FUpSinceMs = -1;
    const int delay = FNext;
    FNext = std::min(FNext * 2, MostSeconds);
    return delay;
}

long long TLiveness::MsUntilDead(long long nowMs) const {
    return std::max(0LL, FLast + (FOpening ? HandshakeWithinMs : DeadAfterMs) - nowMs);
}

} // namespace tobrel
