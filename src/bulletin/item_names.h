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
// The item every template holds: "報番号" in the EEW and strong-motion
// templates, the kind of information in the other two.
inline constexpr const char* ReportNumberName = "報番号";
inline constexpr const char* QuakeInfoKindItem = "情報の種類";
inline constexpr const char* TsunamiInfoKindItem = "津波情報の種類";
// The EEW item each account fills with the forecasts for its own areas; its
// value in the field list is empty.
inline constexpr const char* AccountForecastsItem = "対象地域の予想震度";

// Names of the EEW field list (31) and the strong-motion field list (13), in
// list order; the same names key the length tables.
const std::vector<std::string>& EewItemNames();
const std::vector<std::string>& KmmItemNames();
// Names of the earthquake information (25) and tsunami information (25)
// field lists, in list order; the same names key their length tables.
const std::vector<std::string>& QuakeInfoItemNames();
const std::vector<std::string>& TsunamiInfoItemNames();
// Names of the tsunami observation (type 71), long-period ground motion (61)
// and Nankai Trough (8) field lists, in list order; they key their length
// tables too.
const std::vector<std::string>& TsunamiObsItemNames();
const std::vector<std::string>& LongPeriodItemNames();
const std::vector<std::string>& NankaiItemNames();

// The names the template editors offer, in the order they show them.
const std::vector<std::string>& EewEditorItemNames();
const std::vector<std::string>& KmmEditorItemNames();
const std::vector<std::string>& QuakeInfoEditorItemNames();
const std::vector<std::string>& TsunamiInfoEditorItemNames();
// Of the three above: their list's names less "ToolType" and the separators.
const std::vector<std::string>& TsunamiObsEditorItemNames();
const std::vector<std::string>& LongPeriodEditorItemNames();
const std::vector<std::string>& NankaiEditorItemNames();

// What a description template's editor offers: the editor's names less
// "メイン画像URL" (a description attaches nothing) and "対象地域の予想震度"
// (one picture's description serves every account).
std::vector<std::string> DescriptionItemNames(const std::vector<std::string>& editorNames);
const std::vector<std::string>& EewDescriptionItemNames();
const std::vector<std::string>& KmmDescriptionItemNames();
const std::vector<std::string>& QuakeInfoDescriptionItemNames();
const std::vector<std::string>& TsunamiInfoDescriptionItemNames();
// The Nankai Trough information has no picture and so no description.
const std::vector<std::string>& TsunamiObsDescriptionItemNames();
const std::vector<std::string>& LongPeriodDescriptionItemNames();

} // namespace tobrel
