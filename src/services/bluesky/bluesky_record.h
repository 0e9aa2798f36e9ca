#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "services/common/destination.h"
#include "services/common/png_header.h"

namespace tobrel {

// The most graphemes a Bluesky post may have.
constexpr std::size_t BlueskyMaxGraphemes = 300;
// The most graphemes and bytes a tag may have.
constexpr std::size_t BlueskyTagMaxGraphemes = 64;
constexpr std::size_t BlueskyTagMaxBytes = 640;

// The composed text as a Bluesky post's text: LF line breaks, and a text over
// 300 graphemes cut to 299 followed by "…".
std::string BlueskyText(const std::string& composed);

// The facets that make links and hashtags of text what they are on the
// other services, with the UTF-8 byte offsets of what they cover (start
// inclusive, end exclusive), in the order they appear.
// - A link starts with http:// or https:// and runs up to the first space,
//   control character, non-ASCII byte or one of "<>; a closing .,;:!?' or
//   an unmatched ")" is not part of it.
// - A hashtag is "#" or "＃" at the start or after anything but a letter,
//   digit, mark or "_", followed by a letter, digit or "_" and then by
//   letters, digits, marks, "_", "・" and "·"; it is not all digits, has at
//   most 64 graphemes and 640 bytes, and shares no byte with a link. The tag is
//   its text without the "#".
// A facet that reaches intactEnd or beyond is left out: the text was cut
// there, so the link or tag may be cut too.
nlohmann::json RichTextFacets(const std::string& text,
                              std::size_t intactEnd = std::string::npos);

// A time as the record's createdAt: UTC, ISO 8601 with milliseconds and "Z"
// (2026-12-13T02:09:15.123Z).
std::string RecordTime(std::chrono::system_clock::time_point time);

// A post's picture: the blob the server gave for it, its description and,
// when its header tells, its size (the embed's aspect ratio).
struct TBlueskyImage {
    nlohmann::json Blob;
    std::string Alt;
    std::optional<TPictureSize> Size;
};

// The app.bsky.feed.post record of a composed text (as BlueskyText makes
// it, bytes that are not UTF-8 replaced by U+FFFD): text, createdAt, langs ["ja"], its links and hashtags as facets, the
// picture (null: none) and the reply's root and parent (an empty root is the
// parent).
nlohmann::json PostRecord(const std::string& composed, const std::string& createdAt,
                          const TBlueskyImage* image, const TReplyTarget& reply);

} // namespace tobrel
