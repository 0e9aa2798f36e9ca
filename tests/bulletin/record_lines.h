#pragma once

#include <string>
#include <vector>

namespace tobrel::test {

// The record line with field n (1-based) replaced by value; a line with
// fewer fields gets empty ones up to n.
inline std::string WithField(const std::string& line, std::size_t n, const std::string& value) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (fields.size() < n)
        fields.resize(n);
    fields[n - 1] = value;
    std::string result;
    for (std::size_t i = 0; i < fields.size(); ++i)
        result += (i > 0 ? "," : "") + fields[i];
    return result;
}

} // namespace tobrel::test
