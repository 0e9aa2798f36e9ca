#pragma once

#include <optional>
#include <string>

namespace tobrel {

// Readers of Misskey's answers. Each takes the raw body and never throws.

// drive/files/create: {"id": …}
std::optional<std::string> ReadMisskeyFileId(const std::string& body);
// notes/create: {"createdNote": {"id": …}}
std::optional<std::string> ReadMisskeyNoteId(const std::string& body);
// i: {"username": …} as "@username"
std::optional<std::string> ReadMisskeyUserName(const std::string& body);
// An error answer: {"error": {"message": …, "code": …}} as "message (code)";
// empty when there is none.
std::string ReadMisskeyError(const std::string& body);

} // namespace tobrel
