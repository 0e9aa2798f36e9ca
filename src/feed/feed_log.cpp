/*
 * Writes one time-stamped line, with line breaks flattened, to the log file. When there is no file
 * name or appending throws, the line goes to standard error instead; with echo on, every line also
 * goes there.
 */
#include "feed/feed_log.h"

#include <iostream>

#include "common/date_time.h"
#include "common/log_files.h"

namespace tobrel {

void TFeedLog::Write(const std::string& label, const std::string& text) const {
    // One entry, one line, whatever the text holds.
    std::string flat = text;
    for (char& c : flat)
        if (c == '\r' || c == '\n')
            c = ' ';
    const std::string line = MakeLogLine(FormatDateTime(SystemNow()), label, flat);
    bool written = false;
    if (!FFileName.empty()) {
        try {
            AppendLineToFile(FFileName, line);
            written = true;
        } catch (const std::exception& e) {
            std::cerr << "tobrel-feed: " << e.what() << '\n';
        }
    }
    if (FEcho || !written)
        std::cerr << line << std::endl;
}

} // namespace tobrel
