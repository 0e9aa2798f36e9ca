#pragma once

#include <string>
#include <string_view>

namespace tobrel {

// JMA's area table (resources/eew_areas.csv), built into the program: the
// 3-digit codes and names of the areas that early warnings and observed
// intensities are reported for.
std::string_view EewAreaTableCsv();

// The name of an area ("石川県能登" for 390); empty for a code the table lacks.
const std::string& EewAreaName(int code);

} // namespace tobrel
