#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bulletin/area_list.h"
#include "bulletin/eew_forecasts.h"

namespace tobrel {

// A piece of a composed text: a fixed text, an area list that may be cut, or
// the areas' forecasts of an early warning, which each account words for its
// own areas (WithAccountText).
struct TTextPiece {
    std::string Fixed;
    std::shared_ptr<const TAreaList> List = nullptr; // null for a fixed text
    std::shared_ptr<const std::vector<TAreaForecastEntry>> Forecasts = nullptr;
};

// A composed text in pieces. Every text made from pieces is tidied: spaces
// at the end of a line go, and so do empty lines (an item without a value
// leaves none behind).
using TTextPieces = std::vector<TTextPiece>;

// Whether a text fits where it goes (a destination's length limit).
using TTextFits = std::function<bool(const std::string& text)>;

// Adds a fixed text to the pieces, joined to the fixed piece before it.
void AppendFixed(TTextPieces& pieces, const std::string& text);

// The tidied text: no space (half-width or ideographic) at the end of a line,
// no empty line, line breaks as CR LF.
std::string TidyLines(const std::string& text);

// Whether the pieces hold an account's own part (the areas' forecasts).
bool HasAccountText(const TTextPieces& pieces);
// The pieces with each forecasts piece turned into the list of the areas'
// forecasts that words gives it for the account (empty: none), which is cut
// at a whole area like the other lists when the text is too long.
using TForecastWords =
    std::function<std::vector<std::string>(const std::vector<TAreaForecastEntry>&)>;
TTextPieces WithAccountText(const TTextPieces& pieces, const TForecastWords& words);

// The text of the pieces with every list whole.
std::string WholeText(const TTextPieces& pieces);

// The text that fits: whole when it fits; otherwise the area lists are cut at
// a whole area, the last list of the text first and each from its end, until
// the text fits. When even every list cut to nothing does not fit, that
// shortest text.
std::string FitText(const TTextPieces& pieces, const TTextFits& fits);

} // namespace tobrel
