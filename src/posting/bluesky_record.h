#pragma once

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "posting/destination.h"

namespace tobrel {

// The most graphemes a Bluesky post may have.
constexpr std::size_t BlueskyMaxGraphemes = 300;

// The composed text as a Bluesky post's text: LF line breaks, and a text over
// 300 graphemes cut to 299 followed by "…".
std::string BlueskyText(const std::string& composed);

// One link facet for each https URL in text, with the UTF-8 byte offsets of
// the URL (start inclusive, end exclusive). A URL runs up to the first space,
// control character, non-ASCII byte or one of "<>.
nlohmann::json LinkFacets(const std::string& text);

// A time as the record's createdAt: UTC, ISO 8601 with milliseconds and "Z"
// (2026-12-13T02:09:15.123Z).
std::string RecordTime(std::chrono::system_clock::time_point time);

// The app.bsky.feed.post record: text, createdAt, langs ["ja"], the link
// facets, the picture (blob null: none) and the reply's root and parent (an
// empty root is the parent).
nlohmann::json PostRecord(const std::string& text, const std::string& createdAt,
                          const nlohmann::json* blob, const TReplyTarget& reply);

} // namespace tobrel
