#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bulletin/area_list.h"

namespace tobrel {

// The field list of one record: ordered name=value entries. A value may hold
// "=" or a line break and is still one entry. Names are looked up with ASCII
// letters compared without regard to case; the first entry of a name counts and
// a name that is not there reads as an empty value. An entry may hold an area
// list: its value is then the whole list, and a post may cut the list to fit.
class TFieldList {
public:
    void Add(std::string name, std::string value);
    void AddList(std::string name, TAreaList list);
    void Clear() {
        FEntries.clear();
        FLists.clear();
    }

    std::size_t Count() const { return FEntries.size(); }
    const std::string& NameAt(std::size_t index) const { return FEntries.at(index).first; }
    const std::string& ValueAt(std::size_t index) const { return FEntries.at(index).second; }
    // "name=value".
    std::string EntryAt(std::size_t index) const;
    // Replaces the value of one entry in place; its name and position stay
    // (an area list there becomes plain text).
    void SetValueAt(std::size_t index, std::string value);

    // Index of the first entry of that name, or -1.
    int IndexOfName(std::string_view name) const;
    bool Has(std::string_view name) const { return IndexOfName(name) >= 0; }
    // Value of the first entry of that name; empty when there is none.
    const std::string& Value(std::string_view name) const;
    // The area list of the first entry of that name; null for plain text.
    std::shared_ptr<const TAreaList> List(std::string_view name) const;

    // Every entry as "name=value", each followed by CR LF.
    std::string Text() const;

private:
    std::vector<std::pair<std::string, std::string>> FEntries;
    std::vector<std::shared_ptr<const TAreaList>> FLists; // one per entry
};

// Appends the four separator items every field list ends its own items with:
// "<半角空白>", "<全角空白>", "<コンマ>" and "<改行>" (CR LF).
void AddSeparatorItems(TFieldList& list);

} // namespace tobrel
