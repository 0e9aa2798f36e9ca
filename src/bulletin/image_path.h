#pragma once

#include <string>

namespace tobrel {

// The picture the sibling saved for a record: folder (the program's data
// folder) + "/UpImages/Img" + number + ".png"; empty for an empty number. A number holding a path separator
// (or a NUL) would lead outside the picture folder: it gives an empty path and
// one error-log line under label.
std::string MakeImagePath(const std::string& folder, const std::string& number,
                          const char* label);

} // namespace tobrel
