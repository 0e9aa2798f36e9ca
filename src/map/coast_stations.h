#pragma once

#include <cstddef>
#include <vector>

#include "map/area_shapes.h"

namespace tobrel {

// Where the maps put tide stations, whose own places JMA's telegrams do not
// give: spread along the coast of the forecast area they belong to.

// count points along the coast's lines (its parts one after another), the
// i-th at (i + 1/2) / count of the way, so that stations of one area keep
// apart and clear of its ends. Nothing when the coast has no line; every
// point on the first one when its lines have no length.
std::vector<TMercatorPoint> PointsAlongCoast(const TAreaShape& coast, std::size_t count);

} // namespace tobrel
