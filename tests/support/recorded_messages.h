#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "feed_samples.h"
#include "jma/feed_report.h"
#include "jma/info_record_line.h"

namespace tobrel::test {

// The recording's data message of the given head type, the n-th of them.
inline std::string SampleMessage(const std::string& type, int n = 1) {
    for (const std::string& line : SampleLines("dmdata-fukushima-2022.jsonl")) {
        const auto message = nlohmann::json::parse(line);
        if (message.value("type", "") == "data" && message["head"].value("type", "") == type &&
            --n == 0)
            return line;
    }
    ADD_FAILURE() << "no " << type << " in the recording";
    return {};
}

// The n-th data message of a shipped recording.
inline std::string RecordedMessage(const std::string& file, int n) {
    const std::vector<std::string> lines = SampleLines(file);
    int seen = 0;
    for (const std::string& line : lines)
        if (nlohmann::json::parse(line).value("type", "") == "data" && ++seen == n)
            return line;
    ADD_FAILURE() << "no message " << n << " in " << file;
    return {};
}

// The line the feed writes for a decoded event of earthquake or tsunami
// information.
inline std::string InformationLineOf(const TFeedEvent& event) {
    if (event.Kind == TFeedEvent::feQuakeInfo)
        return MakeQuakeInfoLine(event.QuakeInfo);
    if (event.Kind == TFeedEvent::feTsunamiInfo)
        return MakeTsunamiInfoLine(event.TsunamiInfo);
    ADD_FAILURE() << "not information: " << event.Text;
    return {};
}

} // namespace tobrel::test
