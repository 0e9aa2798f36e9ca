#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tobrel {

// One group of an area list: a heading ("震度6強：", "津波警報：", or none)
// and its areas, in order.
struct TAreaGroup {
    std::string Heading;
    std::vector<std::string> Areas;
};

// What the entries of a list are, which says how the entries cut from it are
// told: " ほか12地域", " ほか12地点", or "…" for the sentences of a text.
enum class TListUnit { Areas, Stations, Sentences };

// A list of areas in a post, grouped, that may be cut at a whole area when
// the post is too long for a destination: the areas at its end give way to
// " ほか12地域". A group whose areas are all cut goes with its heading.
class TAreaList {
public:
    TAreaList() = default;
    TAreaList(std::string areaSeparator, std::string groupSeparator,
              TListUnit unit = TListUnit::Areas)
        : FAreaSeparator(std::move(areaSeparator)), FGroupSeparator(std::move(groupSeparator)),
          FUnit(unit) {}

    // Adds a group; a group without areas is left out.
    void AddGroup(std::string heading, std::vector<std::string> areas);

    const std::vector<TAreaGroup>& Groups() const { return FGroups; }
    // The number of areas in all groups.
    std::size_t Count() const;

    // The whole list.
    std::string Text() const { return Text(Count()); }
    // The first keep areas, then " ほか12地域" for the 12 left out; with none
    // kept, "12地域" alone (the same with 地点 for stations; sentences cut
    // give "…").
    std::string Text(std::size_t keep) const;

private:
    std::vector<TAreaGroup> FGroups;
    std::string FAreaSeparator = "、";
    std::string FGroupSeparator = "\r\n";
    TListUnit FUnit = TListUnit::Areas;
};

// The words that stand for the entries cut from a list: "ほか12地域", or
// "12地域" when no area is left before them; 地点 for stations; "…" for
// sentences.
std::string AreasLeftOut(std::size_t count, bool afterAreas, TListUnit unit = TListUnit::Areas);

} // namespace tobrel
