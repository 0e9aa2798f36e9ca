#pragma once

#include <optional>
#include <string>

namespace tobrel {

// Readers of Mastodon's answers. Each takes the raw body and never throws.

// A media attachment or a status: {"id": …}
std::optional<std::string> ReadMastodonId(const std::string& body);
// A media attachment is processed once its "url" is a string.
bool ReadMastodonMediaReady(const std::string& body);
// verify_credentials: {"acct": …} as "@acct"
std::optional<std::string> ReadMastodonAccount(const std::string& body);
// An error answer: {"error": …}; empty when there is none.
std::string ReadMastodonError(const std::string& body);

} // namespace tobrel
