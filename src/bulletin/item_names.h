#pragma once

#include <string>
#include <vector>

namespace tobrel {

// The separator names every field list carries.
inline constexpr const char* HalfSpaceName = "<半角空白>";
inline constexpr const char* FullSpaceName = "<全角空白>";
inline constexpr const char* CommaName = "<コンマ>";
inline constexpr const char* LineBreakName = "<改行>";
// The template entry that attaches the image instead of adding text.
inline constexpr const char* ImageItemName = "メイン画像URL";
// The item every template holds.
inline constexpr const char* ReportNumberName = "報番号";

// Names of the EEW field list (29) and the strong-motion field list (13), in
// list order; the same names key the length tables.
const std::vector<std::string>& EewItemNames();
const std::vector<std::string>& KmmItemNames();

// The names the two template editors offer, in the order they show them.
const std::vector<std::string>& EewEditorItemNames();
const std::vector<std::string>& KmmEditorItemNames();

} // namespace tobrel
