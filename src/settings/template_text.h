#pragma once

#include <string>
#include <string_view>

#include "bulletin/bulletin_options.h"
#include "bulletin/item_names.h"

namespace tobrel {

// A template as the settings file stores it: every entry followed by ",", with
// no quoting. Empty text between two commas is an empty entry; the last comma
// ends the last entry. The editor never lets an entry hold a comma, so nothing
// is split on the way back.

// The entries of a stored template, in order, with the required item
// ("報番号", or the kind of information; null: none) put first when it is
// missing.
TTemplate TemplateFromSettings(std::string_view stored, const char* required = ReportNumberName);

// The entries of a stored description template (画像の説明), in order; it
// needs no "報番号".
TTemplate DescriptionFromSettings(std::string_view stored);

// The stored form. An entry with a comma or a line break would not come back
// as it went in: std::invalid_argument, naming the entry.
std::string TemplateToSettings(const TTemplate& entries);

} // namespace tobrel
