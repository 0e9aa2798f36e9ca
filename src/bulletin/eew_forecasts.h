#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tobrel {

// One area's forecast on an early-warning record line (field 23): the
// area's code, its class rank (intensity_class.h, 1 to 9), whether JMA's
// range is open upwards ("5弱程度以上": the rank is its lower class) and
// whether the feed computed it rather than JMA.
struct TAreaForecastEntry {
    int Code = 0;
    int Rank = 0;
    bool OrMore = false;
    bool Computed = false;
    bool operator==(const TAreaForecastEntry&) const = default;
};

// Field 23 of an early-warning line, the areas' forecasts: "/"-separated
// groups of a class, ":" and 3-digit codes; "5-~" is JMA's "5弱程度以上",
// "*3" a forecast the feed computed. Each area once, its first entry
// counting. A group whose class is unknown or that is malformed, and a code
// the area table lacks, are left out, each with one line in problems (when
// given). An empty field is no area.
std::vector<TAreaForecastEntry> ReadAreaForecasts(std::string_view field,
                                                  std::vector<std::string>* problems = nullptr);

// Field 23 of a whole line; nothing when the line has no such field (a
// sibling that does not send it).
std::optional<std::vector<TAreaForecastEntry>>
AreaForecastsOfLine(const std::vector<std::string>& fields,
                    std::vector<std::string>* problems = nullptr);

// The forecasts of the chosen areas as a post names them, one an area,
// strongest first, then in the order given: "神奈川県東部 震度4程度",
// "神奈川県西部 震度5弱程度以上"; the feed's own forecast says so: "東京都２３区
// 震度3程度（推計）". Empty when no chosen area has one.
std::vector<std::string> ChosenForecasts(const std::vector<TAreaForecastEntry>& forecasts,
                                         const std::function<bool(int code)>& chosen);
// The forecasts as one text, the areas separated by "、".
std::string ForecastsText(const std::vector<std::string>& forecasts);

} // namespace tobrel
