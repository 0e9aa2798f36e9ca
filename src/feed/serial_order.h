#pragma once

#include <deque>
#include <string>

namespace tobrel {

// Keeps the reports of each event in order: a report whose serial is lower
// than the last one taken for its event is stale, one with the same serial a
// repeat, except that a cancellation may repeat the last serial once.
// Remembers the most recent events only.
class TSerialOrder {
  public:
    enum TVerdict { svTake, svStale, svRepeat };

    explicit TSerialOrder(std::size_t rememberedEvents = 256) : FLimit(rememberedEvents) {}

    // Decides, and remembers a report that is taken.
    TVerdict Check(const std::string& eventId, int serial, bool cancelled);

  private:
    struct TLast {
        std::string EventId;
        int Serial = 0;
        bool Cancelled = false;
    };
    std::deque<TLast> FEvents; // most recent last
    std::size_t FLimit;
};

} // namespace tobrel
