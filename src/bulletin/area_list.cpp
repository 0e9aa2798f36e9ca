/*
 * Holds grouped area names and renders them as one string that can be cut after any whole area,
 * with a phrase that counts the entries cut. AddGroup never stores an empty group, so every stored
 * group adds at least one area to Count.
 */
#include "bulletin/area_list.h"

namespace tobrel {

void TAreaList::AddGroup(std::string heading, std::vector<std::string> areas) {
    if (areas.empty())
        return;
    FGroups.push_back({std::move(heading), std::move(areas)});
}

std::size_t TAreaList::Count() const {
    std::size_t count = 0;
    for (const TAreaGroup& group : FGroups)
        count += group.Areas.size();
    return count;
}

std::string TAreaList::Text(std::size_t keep) const {
    const std::size_t count = Count();
    // A keep above the total gives the whole list with no phrase.
    if (keep > count)
        keep = count;
    std::string text;
    std::size_t written = 0;
    for (const TAreaGroup& group : FGroups) {
        // Groups after the cut are dropped along with their headings. Example: groups of 3 and 2
        // areas, keep 4, gives h1a1、a2、a3, CR LF, then h2b1 ほか1地域.
        if (written == keep)
            break;
        if (written > 0)
            text += FGroupSeparator;
        text += group.Heading;
        for (std::size_t i = 0; i < group.Areas.size() && written < keep; ++i, ++written) {
            if (i > 0)
                text += FAreaSeparator;
            text += group.Areas[i];
        }
    }
    if (keep < count)
        text += AreasLeftOut(count - keep, keep > 0, FUnit);
    return text;
}

std::string AreasLeftOut(std::size_t count, bool afterAreas, TListUnit unit) {
    if (unit == TListUnit::Sentences)
        return "…";
    return (afterAreas ? " ほか" : "") + std::to_string(count) +
           (unit == TListUnit::Stations ? "地点" : "地域");
}

} // namespace tobrel
