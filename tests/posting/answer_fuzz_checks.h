#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "posting/destination_text.h"

// What an answer reader hands on must be fit for the next request and for one
// log line.
inline void CheckId(const std::optional<std::string>& id) {
    if (!id)
        return;
    if (id->empty() || id->size() > 513)
        throw std::logic_error("id of a bad size");
    for (const char c : *id)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            throw std::logic_error("id with a space, control or non-ASCII byte");
}

inline void CheckLogText(const std::string& text) {
    const std::string line = tobrel::LogSafe(text);
    if (line.size() > 200 + 3)
        throw std::logic_error("log text too long");
    for (const char c : line)
        if (static_cast<unsigned char>(c) < 0x20)
            throw std::logic_error("control character in a log line");
}
