/*
 * Reads the areas' forecasts of an early warning's field 23 and words those an account has chosen.
 * ReadAreaForecasts splits the field at "/" into groups. Each group has a class before ":", read
 * by ReadClass, and three-digit area codes after it. Faults are reported through an optional list
 * of problem lines. ChosenForecasts keeps the areas a caller's predicate picks, orders them
 * strongest first and words each one, and ForecastsText joins those words.
 */
#include "bulletin/eew_forecasts.h"

#include <algorithm>

#include "bulletin/intensity_class.h"
#include "common/eew_area_table.h"

namespace tobrel {

namespace {

// One-based, so the field sits at index 22 of the split line.
constexpr std::size_t FieldNumber = 23;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// "5-~" open, "*3" computed, "4" JMA's; false for anything else.
bool ReadClass(std::string_view text, TAreaForecastEntry& entry) {
    // "~" is stripped only when there is no leading "*", so "*5-~" hands "5-~" to
    // ReadIntensityClass.
    entry.Computed = text.starts_with('*');
    if (entry.Computed)
        text.remove_prefix(1);
    entry.OrMore = !entry.Computed && text.ends_with('~');
    if (entry.OrMore)
        text.remove_suffix(1);
    const std::optional<int> rank = ReadIntensityClass(text);
    // Rank is 0 when the class is unknown, but the caller then drops the whole group.
    entry.Rank = rank.value_or(0);
    return rank.has_value();
}

// At most 40 bytes of a text for a log line, never cut inside a character.
std::string Shortened(std::string_view text) {
    // When byte 40 is inside a character, the cut backs up to that character's start: with
    // three-byte characters beginning at 0, 3, …, 39, it stops at 39, keeping 13 characters before
    // the "…".
    if (text.size() <= 40)
        return std::string(text);
    std::size_t end = 40;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end)) + "…";
}

} // namespace

std::vector<TAreaForecastEntry> ReadAreaForecasts(std::string_view field,
                                                  std::vector<std::string>* problems) {
    std::vector<TAreaForecastEntry> entries;
    auto problem = [&](const std::string& text) {
        if (problems != nullptr)
            problems->push_back(text);
    };
    while (!field.empty()) {
        const std::size_t slash = field.find('/');
        const std::string_view group = field.substr(0, slash);
        // Without a further "/" the group is the rest of the field, and the loop ends. An empty
        // group, as between "//", has no ":" and is reported.
        field = slash == std::string_view::npos ? std::string_view() : field.substr(slash + 1);
        const std::size_t colon = group.find(':');
        TAreaForecastEntry entry;
        if (colon == std::string_view::npos || !ReadClass(group.substr(0, colon), entry)) {
            problem("area forecast \"" + Shortened(group) +
                    "\": not a known class and area codes: left out");
            continue;
        }
        std::string_view codes = group.substr(colon + 1);
        // A group gives at most one line for bad length, however many of its codes are affected.
        if (codes.empty() || codes.size() % 3 != 0)
            problem("area forecast \"" + Shortened(group) +
                    "\": codes not of 3 digits each: the whole ones taken");
        // Only whole triples are read; for "3:2512" code 251 is taken and the trailing "2" is
        // ignored.
        for (; codes.size() >= 3; codes.remove_prefix(3)) {
            if (!IsDigit(codes[0]) || !IsDigit(codes[1]) || !IsDigit(codes[2]))
                continue; // said above, for the group
            entry.Code = (codes[0] - '0') * 100 + (codes[1] - '0') * 10 + (codes[2] - '0');
            if (EewAreaName(entry.Code).empty()) {
                problem("area forecast: no area " + std::string(codes.substr(0, 3)) + ": left out");
                continue;
            }
            const bool seen = std::any_of(entries.begin(), entries.end(),
                                          [&](const auto& e) { return e.Code == entry.Code; });
            if (!seen)
                entries.push_back(entry);
        }
    }
    return entries;
}

std::optional<std::vector<TAreaForecastEntry>>
AreaForecastsOfLine(const std::vector<std::string>& fields, std::vector<std::string>* problems) {
    // Absence of the field gives nullopt, while an empty field 23 gives an empty vector, so
    // callers can tell a line without forecasts from one with none.
    if (fields.size() < FieldNumber)
        return std::nullopt;
    return ReadAreaForecasts(fields[FieldNumber - 1], problems);
}

std::vector<std::string> ChosenForecasts(const std::vector<TAreaForecastEntry>& forecasts,
                                         const std::function<bool(int code)>& chosen) {
    std::vector<TAreaForecastEntry> shown;
    for (const TAreaForecastEntry& forecast : forecasts)
        if (chosen(forecast.Code))
            shown.push_back(forecast);
    // Stable sort: higher rank first, and at equal rank an open-upwards range first. Otherwise the
    // input order stays.
    std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) {
        return a.Rank != b.Rank ? a.Rank > b.Rank : a.OrMore > b.OrMore;
    });
    std::vector<std::string> words;
    for (const TAreaForecastEntry& forecast : shown)
        words.push_back(EewAreaName(forecast.Code) + " 震度" + IntensityWords(forecast.Rank) +
                        (forecast.OrMore ? "程度以上" : "程度") +
                        (forecast.Computed ? "（推計）" : ""));
    return words;
}

std::string ForecastsText(const std::vector<std::string>& forecasts) {
    std::string text;
    for (const std::string& forecast : forecasts)
        text += (text.empty() ? "" : "、") + forecast;
    return text;
}

} // namespace tobrel
