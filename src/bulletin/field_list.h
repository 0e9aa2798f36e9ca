#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tobrel {

// The field list of one record: ordered name=value entries. A value may hold
// "=" or a line break and is still one entry. Names are looked up with ASCII
// letters compared without regard to case; the first entry of a name counts and
// a name that is not there reads as an empty value.
class TFieldList {
public:
    void Add(std::string name, std::string value);
    void Clear() { FEntries.clear(); }

    std::size_t Count() const { return FEntries.size(); }
    const std::string& NameAt(std::size_t index) const { return FEntries.at(index).first; }
    const std::string& ValueAt(std::size_t index) const { return FEntries.at(index).second; }
    // "name=value".
    std::string EntryAt(std::size_t index) const;
    // Replaces the value of one entry in place; its name and position stay.
    void SetValueAt(std::size_t index, std::string value);

    // Index of the first entry of that name, or -1.
    int IndexOfName(std::string_view name) const;
    bool Has(std::string_view name) const { return IndexOfName(name) >= 0; }
    // Value of the first entry of that name; empty when there is none.
    const std::string& Value(std::string_view name) const;

    // Every entry as "name=value", each followed by CR LF.
    std::string Text() const;

private:
    std::vector<std::pair<std::string, std::string>> FEntries;
};

} // namespace tobrel
