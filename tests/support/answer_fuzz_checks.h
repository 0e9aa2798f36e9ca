#pragma once

#include <optional>
#include <string>

#include "fuzz_support.h"
#include "services/common/destination_text.h"

// What an answer reader hands on must be fit for the next request and for one
// log line.
inline void CheckId(const std::optional<std::string>& id) {
    if (!id)
        return;
    TOBREL_FUZZ_CHECK(!id->empty() && id->size() <= 513);
    for (const char c : *id)
        TOBREL_FUZZ_CHECK(static_cast<unsigned char>(c) > 0x20 &&
                          static_cast<unsigned char>(c) < 0x7f);
}

inline void CheckLogText(const std::string& text) {
    const std::string line = tobrel::LogSafe(text);
    TOBREL_FUZZ_CHECK(line.size() <= 200 + 3);
    for (const char c : line)
        TOBREL_FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
}
