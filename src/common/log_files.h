#pragma once

#include <string>

namespace tobrel {

// Appends Line (UTF-8) and CR LF to FileName, opening and closing the file for
// this one line. A file that cannot be opened for appending is created anew.
// Throws std::system_error when the file cannot be written at all.
void AppendLineToFile(const std::string& fileName, const std::string& line);

// "yyyy/mm/dd hh:nn:ss-" + label + ":" + text, appended to TobrelError.log or
// TobrelInfo.log in the program's log folder. A log that cannot be written is
// reported to the caller as false (the line then goes to standard error), not
// as an exception: most callers log from their own failure handling, which must
// not fail in turn.
bool WriteErrorLog(const std::string& label, const std::string& text);
bool WriteInfoLog(const std::string& label, const std::string& text);

// The line both logs write, for a given moment.
std::string MakeLogLine(const std::string& timeStamp, const std::string& label,
                        const std::string& text);

} // namespace tobrel
