/*
 * Answers "where" questions from tables built into the program: the 47 prefectures, the
 * early-warning areas mapped to prefectures, and the tsunami forecast areas mapped to the
 * prefectures on their coasts. The area and tsunami tables are parsed once, on first use, into
 * function statics. The problems their parsing reports are discarded here. PrefectureOfArea,
 * AreasOfPrefecture and IsAreaCode read the area map. PrefecturesOfTsunamiArea reads the tsunami
 * map, which ParseTsunamiAreas fills.
 */
#include "rules/places.h"

#include <algorithm>
#include <map>

#include "common/comma_fields.h"
#include "common/eew_area_table.h"
#include "common/eew_areas.h"

namespace tobrel {

namespace {

// OfArea finds an area by its code. InOrder keeps the table's order for AreasOfPrefecture.
struct TAreaPrefectures {
    std::map<int, std::string> OfArea;
    std::vector<std::pair<int, std::string>> InOrder;
};

const TAreaPrefectures& AreaPrefectures() {
    static const TAreaPrefectures table = [] {
        TAreaPrefectures built;
        std::vector<std::string> problems;
        // An area's prefecture is found by name prefix. The loop does not stop at the first hit,
        // so the last matching name in the list wins.
        for (const TEewArea& area : ParseEewAreas(EewAreaTableCsv(), problems)) {
            std::string prefecture;
            for (const std::string& name : Prefectures())
                if (area.Name.starts_with(name))
                    prefecture = name;
            // Areas the names miss fall back on their code: 1xx (for example 105, where 105 / 100
            // == 1) goes to Hokkaido, and 350 to 359 (350 / 10 == 35) go to Tokyo.
            if (prefecture.empty() && area.Code / 100 == 1)
                prefecture = "北海道";
            if (prefecture.empty() && area.Code / 10 == 35)
                prefecture = "東京都";
            // An area with no prefecture is left out of both lists, so IsAreaCode is false for its
            // code.
            if (prefecture.empty())
                continue;
            // For a repeated code, emplace keeps the first prefecture in OfArea, while InOrder
            // gets every row.
            built.OfArea.emplace(area.Code, prefecture);
            built.InOrder.emplace_back(area.Code, prefecture);
        }
        return built;
    }();
    return table;
}

// std::less<> lets find take a string_view without building a string. For a repeated name, emplace
// keeps the first row.
const std::map<std::string, std::vector<std::string>, std::less<>>& TsunamiPrefectures() {
    static const auto table = [] {
        std::map<std::string, std::vector<std::string>, std::less<>> built;
        std::vector<std::string> problems;
        for (TTsunamiAreaRow& area : ParseTsunamiAreas(TsunamiAreaTableCsv(), problems))
            built.emplace(std::move(area.Name), std::move(area.Prefectures));
        return built;
    }();
    return table;
}

// Exactly three ASCII digits, which also guarantees that stoi will not throw.
bool IsThreeDigits(std::string_view text) {
    return text.size() == 3 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

const std::vector<std::string>& Prefectures() {
    static const std::vector<std::string> names = {
        "北海道", "青森県", "岩手県",   "宮城県", "秋田県",   "山形県", "福島県", "茨城県",
        "栃木県", "群馬県", "埼玉県",   "千葉県", "東京都",   "神奈川県", "新潟県", "富山県",
        "石川県", "福井県", "山梨県",   "長野県", "岐阜県",   "静岡県", "愛知県", "三重県",
        "滋賀県", "京都府", "大阪府",   "兵庫県", "奈良県",   "和歌山県", "鳥取県", "島根県",
        "岡山県", "広島県", "山口県",   "徳島県", "香川県",   "愛媛県", "高知県", "福岡県",
        "佐賀県", "長崎県", "熊本県",   "大分県", "宮崎県",   "鹿児島県", "沖縄県",
    };
    return names;
}

bool IsPrefecture(std::string_view name) {
    const auto& names = Prefectures();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The static empty string gives callers a valid reference even for an unknown code.
const std::string& PrefectureOfArea(int code) {
    static const std::string none;
    const auto& table = AreaPrefectures().OfArea;
    const auto found = table.find(code);
    return found == table.end() ? none : found->second;
}

std::vector<int> AreasOfPrefecture(std::string_view prefecture) {
    std::vector<int> codes;
    for (const auto& [code, name] : AreaPrefectures().InOrder)
        if (name == prefecture)
            codes.push_back(code);
    return codes;
}

bool IsAreaCode(int code) {
    return AreaPrefectures().OfArea.contains(code);
}

const std::vector<std::string>& PrefecturesOfTsunamiArea(std::string_view name) {
    static const std::vector<std::string> none;
    const auto& table = TsunamiPrefectures();
    const auto found = table.find(name);
    return found == table.end() ? none : found->second;
}

std::vector<TTsunamiAreaRow> ParseTsunamiAreas(std::string_view csv,
                                            std::vector<std::string>& problems) {
    std::vector<TTsunamiAreaRow> areas;
    // Only the first line that is neither empty nor a comment is checked against the heading. If
    // it differs, it is read as data.
    bool heading = true;
    int number = 0;
    for (std::string_view line : SplitTextLines(csv)) {
        // The count includes comment and empty lines, so the numbers in problems match the text's
        // own line numbers.
        ++number;
        if (line.empty() || line.front() == '#')
            continue;
        if (heading) {
            heading = false;
            if (line == "code,name,prefectures")
                continue;
        }
        const std::string where = "line " + std::to_string(number) + ": ";
        const std::size_t first = line.find(',');
        const std::size_t second =
            first == std::string_view::npos ? first : line.find(',', first + 1);
        // The line is rejected if it has fewer than two commas, if its code is not three digits,
        // or if its name is empty (second == first + 1).
        if (second == std::string_view::npos || !IsThreeDigits(line.substr(0, first)) ||
            second == first + 1) {
            problems.push_back(where + "not a 3-digit code, a name and prefectures");
            continue;
        }
        TTsunamiAreaRow area;
        area.Code = std::stoi(std::string(line.substr(0, first)));
        area.Name = std::string(line.substr(first + 1, second - first - 1));
        std::string_view rest = line.substr(second + 1);
        // An empty prefectures column starts as not known, so such a row is reported and skipped.
        bool known = !rest.empty();
        while (known) {
            const std::size_t slash = rest.find('/');
            const std::string_view name = rest.substr(0, slash);
            // The first piece that is not a prefecture stops the loop and drops the whole row. A
            // trailing "/" yields an empty piece, which does the same.
            known = IsPrefecture(name);
            if (known)
                area.Prefectures.emplace_back(name);
            if (slash == std::string_view::npos)
                break;
            rest.remove_prefix(slash + 1);
        }
        if (!known) {
            problems.push_back(where + "a prefecture the table does not know");
            continue;
        }
        areas.push_back(std::move(area));
    }
    return areas;
}

} // namespace tobrel
