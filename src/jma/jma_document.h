#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "jma/feed_report.h"

namespace tobrel {

// The head of one of JMA's documents as DM-D.S.S delivers them in JSON, read
// the same way for every kind of document.
struct TJmaDocument {
    nlohmann::json Root; // a JSON object, of the reader's schema
    std::string Type;    // "type"; empty when missing
    std::string Title;   // "title"; empty when missing
    std::string Serial;  // "serialNo" when it is up to six digits; empty otherwise
    TInfoMarks Marks;    // status, infoType, the first event id and reportDateTime

    // The body, or null when it is missing or not an object.
    const nlohmann::json* Body() const;
};

// Reads text's head as a document of the given schema and hands it to reader.
// Text that is no JSON object, or that declares another schema, never
// reaches reader: it gives feFailure or feIgnored saying why. Never throws.
TFeedEvent ReadJmaDocument(std::string_view text, const std::string& schema,
                           TFeedEvent (*reader)(const TJmaDocument& document));

} // namespace tobrel
