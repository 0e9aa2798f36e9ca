#include "jma/seen_ids.h"

#include <algorithm>

namespace tobrel {

TSeenIds::TSeenIds(std::size_t capacity) : FCapacity(std::max<std::size_t>(capacity, 1)) {}

bool TSeenIds::Seen(std::string_view id) const {
    return FIds.count(std::string(id)) != 0;
}

bool TSeenIds::FirstTime(std::string_view id) {
    if (id.empty() || id.size() > MaxIdBytes)
        return true;
    std::string key(id);
    if (!FIds.insert(key).second)
        return false;
    FOrder.push_back(std::move(key));
    if (FOrder.size() > FCapacity) {
        FIds.erase(FOrder.front());
        FOrder.pop_front();
    }
    return true;
}

} // namespace tobrel
