/*
 * Builds the path of a record's saved picture under UpImages in the data folder, refusing any
 * number that holds '/' or NUL and logging that refusal.
 */
#include "bulletin/image_path.h"

#include "common/log_files.h"

namespace tobrel {

std::string MakeImagePath(const std::string& folder, const std::string& number,
                          const char* label) {
    if (number.empty())
        return {};
    if (number.find('/') != std::string::npos || number.find('\0') != std::string::npos) {
        WriteErrorLog(label, "image number with a path separator refused");
        return {};
    }
    return folder + "/UpImages/Img" + number + ".png";
}

} // namespace tobrel
