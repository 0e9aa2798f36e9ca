#include "common/eew_areas.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "common/comma_fields.h"

namespace tobrel {

namespace {

std::vector<std::string> Words(std::string_view text) {
    // U+3000, the space of a Japanese input method.
    static constexpr std::string_view WideSpace = "\xE3\x80\x80";
    std::vector<std::string> words;
    std::string current;
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, WideSpace.size()) == WideSpace) {
            i += WideSpace.size();
        } else if (text[i] == ' ' || text[i] == '\t') {
            ++i;
        } else {
            current += text[i++];
            continue;
        }
        if (!current.empty())
            words.push_back(current);
        current.clear();
    }
    if (!current.empty())
        words.push_back(current);
    return words;
}

bool IsCode(std::string_view text) {
    return text.size() == 3 && std::isdigit(static_cast<unsigned char>(text[0])) &&
           std::isdigit(static_cast<unsigned char>(text[1])) &&
           std::isdigit(static_cast<unsigned char>(text[2]));
}

} // namespace

std::string TEewArea::Label() const {
    std::string code = std::to_string(Code);
    code.insert(0, 3 - std::min<std::size_t>(3, code.size()), '0');
    return Name + " (" + code + ")";
}

std::vector<TEewArea> ParseEewAreas(std::string_view csv, std::vector<std::string>& problems) {
    std::vector<TEewArea> areas;
    std::set<int> seen;
    int number = 0;
    for (const std::string_view line : SplitTextLines(csv)) {
        ++number;
        if (line.empty() || (number == 1 && line == "code,name"))
            continue;
        const std::size_t comma = line.find(',');
        const std::string_view code = line.substr(0, comma);
        const std::string_view name =
            comma == std::string_view::npos ? std::string_view() : line.substr(comma + 1);
        const std::string where = "line " + std::to_string(number) + ": ";
        if (!IsCode(code) || name.empty() || name.find(',') != std::string_view::npos) {
            problems.push_back(where + "not a 3-digit code and a name");
            continue;
        }
        const int value = std::stoi(std::string(code));
        if (!seen.insert(value).second) {
            problems.push_back(where + "code " + std::string(code) + " again");
            continue;
        }
        areas.push_back({value, std::string(name)});
    }
    return areas;
}

std::vector<TEewArea> FilterEewAreas(const std::vector<TEewArea>& areas, std::string_view query) {
    const std::vector<std::string> words = Words(query);
    std::vector<TEewArea> found;
    for (const TEewArea& area : areas) {
        const std::string label = area.Label();
        const std::string code = label.substr(label.size() - 4, 3);
        bool all = true;
        for (const std::string& word : words)
            all = all && (area.Name.find(word) != std::string::npos || code.rfind(word, 0) == 0);
        if (all)
            found.push_back(area);
    }
    return found;
}

} // namespace tobrel
