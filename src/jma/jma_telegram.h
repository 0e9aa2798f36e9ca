#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "jma/info_report.h"

namespace tobrel {

// What the feed takes from JMA's coded early-warning telegram (the text
// that starts "37 03 00 ..." and ends "9999="): the epicentre code, the
// epicentre's accuracy (the first digit after "RK") and the 3-digit codes of
// the areas in the EBI block whose warning flag is 1. Each part is empty
// when the telegram does not carry it. DrillCode is the third group of the
// first line, the drill and test identifier: 00 normal, 01 drill, 10
// cancellation, 11 cancellation of a drill, 20 reference or text, 30 test.
struct TJmaTelegram {
    std::string DrillCode;
    std::string EpicentreCode;
    std::string AccuracyCode;
    std::string WarnedAreas;
    // The EBI block's areas with their estimated intensity, each once: the
    // upper bound as a class ("4", "5-", ...), or the lower bound when the
    // upper is open ("//").
    std::vector<TAreaIntensity> AreaEstimates;
    // Those of AreaEstimates whose upper bound is open.
    std::vector<std::string> OpenEstimateCodes;
};

TJmaTelegram ReadJmaTelegram(std::string_view text);

// JMA's intensity notation ("0" .. "4", "5-", "5+", "6-", "6+", "7", or the
// words "5弱" ...) in words; empty for anything else.
std::string IntensityWords(std::string_view code);

} // namespace tobrel
