/*
 * Keeps the last serial taken for each event id in a deque that is searched linearly. A taken
 * event moves to the back, and the oldest entries beyond FLimit are dropped.
 */
#include "feed/serial_order.h"

#include <algorithm>

namespace tobrel {

TSerialOrder::TVerdict TSerialOrder::Check(const std::string& eventId, int serial, bool cancelled) {
    const auto it = std::find_if(FEvents.begin(), FEvents.end(),
                                 [&](const TLast& last) { return last.EventId == eventId; });
    if (it != FEvents.end()) {
        if (serial < it->Serial)
            return svStale;
        // An equal serial passes only as a cancellation that follows a report that was not one, so
        // a serial can repeat at most once.
        if (serial == it->Serial && !(cancelled && !it->Cancelled))
            return svRepeat;
        FEvents.erase(it);
    }
    FEvents.push_back(TLast{eventId, serial, cancelled});
    while (FEvents.size() > FLimit)
        FEvents.pop_front();
    return svTake;
}

} // namespace tobrel
