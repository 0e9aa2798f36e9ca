/*
 * Splits a stored template at each comma into entries and puts a required item in front when it is
 * missing; it also joins entries back, each followed by a comma.
 */
#include "settings/template_text.h"

#include <algorithm>
#include <stdexcept>

#include "bulletin/item_names.h"
#include "common/text_encoding.h"

namespace tobrel {

TTemplate TemplateFromSettings(std::string_view stored, const char* required) {
    TTemplate entries;
    std::size_t start = 0;
    // For "a,,b," the pieces are "a", "" and "b". The loop stops once start reaches the end, so
    // the final comma adds no empty entry and an empty text yields none.
    while (start < stored.size()) {
        const std::size_t comma = stored.find(',', start);
        if (comma == std::string_view::npos) {
            entries.emplace_back(stored.substr(start));
            break;
        }
        entries.emplace_back(stored.substr(start, comma - start));
        start = comma + 1;
    }
    if (required == nullptr)
        return entries;
    const bool hasRequired = std::any_of(entries.begin(), entries.end(), [required](const auto& e) {
        return SameText(e, required);
    });
    // The required item goes in front, so an empty stored text gives just that one entry.
    if (!hasRequired)
        entries.insert(entries.begin(), required);
    return entries;
}

TTemplate DescriptionFromSettings(std::string_view stored) {
    return TemplateFromSettings(stored, nullptr);
}

std::string TemplateToSettings(const TTemplate& entries) {
    std::string stored;
    for (const std::string& entry : entries) {
        // Any of the three characters throws, naming the entry, so no partial text is returned.
        if (entry.find_first_of(",\r\n") != std::string::npos)
            throw std::invalid_argument("the template entry \"" + entry +
                                        "\" holds a comma or a line break and cannot be stored");
        stored += entry;
        stored += ',';
    }
    return stored;
}

} // namespace tobrel
