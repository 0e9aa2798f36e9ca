#pragma once

#include <cstddef>
#include <string>

#include "bulletin/bulletin_post.h"

namespace tobrel {

// The name of the forum thread a post opens, at most limit code points. A
// report of a quake names the quake: when it began (JMA's Japan time, month
// and day and the minute), where (the epicentre) and the strongest it is
// known for when the thread opens (the forecast or observed maximum
// intensity, the strong-motion estimate, the tsunami grade), as in
// "12/14 11:05 福島県沖 最大震度5弱", led by a drill's, a test's or a
// cancellation's mark. A part the report does not know is left out, and an
// epicentre too long is cut before anything else. A post without a record,
// or of a report that knows none of these, is named after the first line of
// its text with something in it.
std::string ForumThreadName(const TPostRequest& request, std::size_t limit);

} // namespace tobrel
