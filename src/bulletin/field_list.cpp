#include "bulletin/field_list.h"

#include "common/text_encoding.h"

namespace tobrel {

void TFieldList::Add(std::string name, std::string value) {
    FEntries.emplace_back(std::move(name), std::move(value));
}

std::string TFieldList::EntryAt(std::size_t index) const {
    const auto& entry = FEntries.at(index);
    return entry.first + "=" + entry.second;
}

void TFieldList::SetValueAt(std::size_t index, std::string value) {
    FEntries.at(index).second = std::move(value);
}

int TFieldList::IndexOfName(std::string_view name) const {
    for (std::size_t i = 0; i < FEntries.size(); ++i)
        if (SameText(FEntries[i].first, name))
            return static_cast<int>(i);
    return -1;
}

const std::string& TFieldList::Value(std::string_view name) const {
    static const std::string empty;
    const int index = IndexOfName(name);
    return index < 0 ? empty : FEntries[static_cast<std::size_t>(index)].second;
}

std::string TFieldList::Text() const {
    std::string text;
    for (const auto& [name, value] : FEntries) {
        text += name;
        text += '=';
        text += value;
        text += "\r\n";
    }
    return text;
}

} // namespace tobrel
