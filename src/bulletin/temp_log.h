#pragma once

#include <string>

#include "common/date_time.h"

namespace tobrel {

// Appends "yyyy/mm/dd hh:nn:ss" + "-" + text, without a line break, to
// Temp.log in folder (the program's log folder when folder is empty). The file is UTF-8 with a
// byte-order mark; a file without the mark that so far holds only ASCII gets
// ASCII entries appended as they are, and the first other entry converts it and
// puts the mark in front. Throws std::system_error when the file cannot be
// written.
void OutputTempLog(const std::string& text, const std::string& folder, const TClock& clock);

} // namespace tobrel
