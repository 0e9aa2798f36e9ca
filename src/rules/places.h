#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tobrel {

// Where a report touches: the 47 prefectures, JMA's areas by their 3-digit
// codes (resources/eew_areas.csv) and the prefectures of JMA's tsunami
// forecast areas (resources/tsunami_areas.csv).

// The prefectures, north to south (JIS X 0401 order).
const std::vector<std::string>& Prefectures();
bool IsPrefecture(std::string_view name);

// The prefecture of an area by its code ("神奈川県" for 360); empty for a
// code the area table lacks. The areas of Hokkaido (1xx) and of the Izu and
// Ogasawara islands (35x) are Hokkaido's and Tokyo's.
const std::string& PrefectureOfArea(int code);
// The codes of a prefecture's areas, in table order.
std::vector<int> AreasOfPrefecture(std::string_view prefecture);
// The area table has that code.
bool IsAreaCode(int code);

// The prefectures whose coast a tsunami forecast area covers, by the area's
// name as record lines write it ("東京湾内湾": 千葉県, 東京都, 神奈川県);
// empty for a name the table lacks.
const std::vector<std::string>& PrefecturesOfTsunamiArea(std::string_view name);

// The tsunami table as it is built in, and its reading: "code,name,
// prefectures" lines after a heading, "#" lines being comments. A line that
// is not a 3-digit code, a name and known prefectures separated by "/" is
// skipped and adds a line to problems.
struct TTsunamiAreaRow {
    int Code = 0;
    std::string Name;
    std::vector<std::string> Prefectures;
};
std::string_view TsunamiAreaTableCsv();
std::vector<TTsunamiAreaRow> ParseTsunamiAreas(std::string_view csv,
                                            std::vector<std::string>& problems);

} // namespace tobrel
