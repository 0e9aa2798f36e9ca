#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tobrel {

// Readers of the JSON answers of X. Every one takes the body as the server
// sent it, whatever it holds, and never throws.

// The id of an answer {"data": {"id": "…"}} (a post of API v2, an uploaded
// picture, the user of /2/users/me); empty when the answer is not of that
// shape or the id is not a plain id (1 to 64 characters of A-Z a-z 0-9 _ -).
std::string ReadV2DataId(std::string_view body);

// "id_str" of a v1.1 status answer, with the same rule for the id.
std::string ReadV11IdStr(std::string_view body);

// What a v2 error body says: its "detail", else its "title", else the same
// of the first "errors" entry (or that entry's "message"). Control characters become spaces and the text is
// cut after 300 bytes (at a character boundary), so it stays one readable
// log line. Empty when the body says nothing of the kind.
std::string ReadV2ErrorText(std::string_view body);

// X refused a post because its text repeats one of the account's latest
// posts: a 403 whose body is API v1.1's error 187 ("Status is a duplicate.")
// or API v2's "duplicate content" detail.
bool IsDuplicateRefusal(long status, std::string_view body);

// A whole number of seconds from a header value such as x-rate-limit-reset
// (Unix time); nothing for anything else.
std::optional<long long> ReadUnixSeconds(std::string_view text);

} // namespace tobrel
