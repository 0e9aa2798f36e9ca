#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tobrel::test {

// Why a record breaks the rules of Bluesky's post lexicon (app.bsky.feed.post
// with the facet, image embed and aspect-ratio definitions it uses); empty
// when it keeps them. Checked by hand, as the lexicon states them: the text
// at most 3000 bytes and 300 graphemes of UTF-8, createdAt an ISO 8601 time
// in UTC with milliseconds, at most 3 langs; each facet a byte range on
// character boundaries inside the text, not overlapping another, with one
// link (its URL is the text it covers) or tag feature (at most 640 bytes and
// 64 graphemes, the text it covers less its "#" or "＃"); an image embed of 1
// to 4 images, each with a blob and an alt text and, when there is one, an
// aspect ratio of whole numbers of at least 1.
std::string PostRecordProblem(const nlohmann::json& record);

} // namespace tobrel::test
