#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tobrel {

// Readers of Misskey's answers. Each takes the raw body and never throws.

// drive/files/create: {"id": …}
std::optional<std::string> ReadMisskeyFileId(const std::string& body);
// notes/create: {"createdNote": {"id": …}}
std::optional<std::string> ReadMisskeyNoteId(const std::string& body);
// i: {"username": …} as "@username"
std::optional<std::string> ReadMisskeyUserName(const std::string& body);
// i: {"id": …}, the account's own id.
std::optional<std::string> ReadMisskeyUserId(const std::string& body);

// A note of users/notes as the search for an earlier try's note needs it.
struct TMisskeyNote {
    std::string Id;
    std::string Text;
    std::optional<std::int64_t> CreatedMs; // createdAt
    std::string ReplyId;                    // empty: replies to nothing
};
// users/notes: an array of notes; the entries without an id are left out.
std::vector<TMisskeyNote> ReadMisskeyNotes(const std::string& body);

// An error answer: {"error": {"message": …, "code": …}} as "message (code)";
// empty when there is none.
std::string ReadMisskeyError(const std::string& body);

} // namespace tobrel
