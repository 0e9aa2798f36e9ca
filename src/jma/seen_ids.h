#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tobrel {

// The ids of the last messages a source sent, to drop the ones it sends
// again. Holds at most Capacity ids of at most MaxIdBytes each; the oldest
// goes when a new one comes in beyond that.
class TSeenIds {
  public:
    static constexpr std::size_t MaxIdBytes = 64;

    explicit TSeenIds(std::size_t capacity = 1000);

    // True the first time id comes (it is remembered then), false for a
    // repeat. An empty id, or one longer than MaxIdBytes, is never
    // remembered and always counts as new.
    bool FirstTime(std::string_view id);
    bool Seen(std::string_view id) const;
    std::size_t Size() const { return FOrder.size(); }

  private:
    std::size_t FCapacity;
    std::deque<std::string> FOrder; // oldest first
    std::unordered_set<std::string> FIds;
};

} // namespace tobrel
