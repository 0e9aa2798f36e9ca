/*
 * Runs the built-in DM-D.S.S recording through a receiver, one line at a time, and returns the
 * record lines it writes. The receiver's log output is thrown away.
 */
#include "feed/sample_sequence.h"

#include "feed/feed_receiver.h"

namespace tobrel {

std::vector<std::string> SampleSequenceLines() {
    std::vector<std::string> lines;
    TFeedReceiver receiver(
        TFeedReceiver::frDmdata, std::nullopt, [](const std::string&, const std::string&) {},
        [&lines](const std::string& line) { lines.push_back(line); });
    const std::string_view recording = SampleSequenceJsonl();
    // Splits the recording at newlines. A last line without a newline runs to the end of the
    // recording, and empty lines are skipped.
    for (std::size_t start = 0; start < recording.size();) {
        std::size_t end = recording.find('\n', start);
        if (end == std::string_view::npos)
            end = recording.size();
        if (end > start)
            receiver.HandleMessage(recording.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace tobrel
