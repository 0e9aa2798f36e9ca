#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "bulletin/area_list.h"

namespace tobrel {

// One entry of a picture's description: what an item or a literal gave and,
// for an area list, the list, which a length limit may cut at a whole area.
struct TDescriptionEntry {
    TDescriptionEntry(std::string text = {}, std::shared_ptr<const TAreaList> areas = nullptr)
        : Text(std::move(text)), Areas(std::move(areas)) {}
    TDescriptionEntry(const char* text) : Text(text) {}
    // Entries are alike when their texts are.
    bool operator==(const TDescriptionEntry& other) const { return Text == other.Text; }

    std::string Text;
    std::shared_ptr<const TAreaList> Areas; // null: not an area list
};

// A picture's description (alt text) as its template composed it: what each
// entry gave, in order, so that a service's length limit cuts it at a whole
// area or between whole entries, never inside one.
using TDescription = std::vector<TDescriptionEntry>;

// The whole description, CR LF line breaks as LF.
std::string DescriptionText(const TDescription& description);

// The description in at most limit characters (Unicode code points). When the
// whole does not fit, its area lists give way first, the last one first and
// each from its end, to " ほか12地域"; when that is not enough, it is the
// entries that fit whole, in order, followed by "…" when there is room for it.
std::string FitDescription(const TDescription& description, std::size_t limit);

} // namespace tobrel
