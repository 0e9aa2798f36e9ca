/*
 * Keeps a record's field list as two parallel vectors: the name and value pairs, and one shared
 * area-list pointer per entry that is null for plain text. Every member that adds, changes or
 * clears an entry updates both vectors together, so they stay the same length. Lookups by name
 * take the first entry whose name matches without regard to case.
 */
#include "bulletin/field_list.h"

#include "common/text_encoding.h"

namespace tobrel {

// An empty list pointer is pushed so FLists keeps one slot per entry, and List() gives null for
// this one.
void TFieldList::Add(std::string name, std::string value) {
    FEntries.emplace_back(std::move(name), std::move(value));
    FLists.emplace_back();
}

void TFieldList::AddList(std::string name, TAreaList list) {
    // The text is taken before the list is moved into the shared pointer below; the other order
    // would read a moved-from list.
    std::string value = list.Text();
    FEntries.emplace_back(std::move(name), std::move(value));
    FLists.push_back(std::make_shared<const TAreaList>(std::move(list)));
}

std::string TFieldList::EntryAt(std::size_t index) const {
    const auto& entry = FEntries.at(index);
    return entry.first + "=" + entry.second;
}

void TFieldList::SetValueAt(std::size_t index, std::string value) {
    FEntries.at(index).second = std::move(value);
    // Dropping the list keeps List() from handing out areas that no longer match the new value. A
    // bad index throws std::out_of_range from at().
    FLists.at(index).reset();
}

int TFieldList::IndexOfName(std::string_view name) const {
    for (std::size_t i = 0; i < FEntries.size(); ++i)
        if (SameText(FEntries[i].first, name))
            return static_cast<int>(i);
    return -1;
}

const std::string& TFieldList::Value(std::string_view name) const {
    // A missing name returns a reference to this function-local static, so the reference stays
    // valid after the call.
    static const std::string empty;
    const int index = IndexOfName(name);
    return index < 0 ? empty : FEntries[static_cast<std::size_t>(index)].second;
}

std::shared_ptr<const TAreaList> TFieldList::List(std::string_view name) const {
    const int index = IndexOfName(name);
    return index < 0 ? nullptr : FLists[static_cast<std::size_t>(index)];
}

std::string TFieldList::Text() const {
    std::string text;
    for (const auto& [name, value] : FEntries) {
        text += name;
        text += '=';
        text += value;
        // Nothing is escaped, so a value holding CR LF spans several lines of the result.
        text += "\r\n";
    }
    return text;
}

void AddSeparatorItems(TFieldList& list) {
    list.Add("<半角空白>", " ");
    list.Add("<全角空白>", "　");
    list.Add("<コンマ>", ",");
    list.Add("<改行>", "\r\n");
}

} // namespace tobrel
