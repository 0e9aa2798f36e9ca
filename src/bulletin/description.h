#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tobrel {

// A picture's description (alt text) as its template composed it: what each
// entry gave, in order, so that a service's length limit cuts it between
// whole entries, never inside one.
using TDescription = std::vector<std::string>;

// The whole description, CR LF line breaks as LF.
std::string DescriptionText(const TDescription& description);

// The description in at most limit characters (Unicode code points): the
// entries that fit whole, in order, followed by "…" when the rest was left
// out and there is room for it.
std::string FitDescription(const TDescription& description, std::size_t limit);

} // namespace tobrel
