#pragma once

#include <string>
#include <vector>

namespace tobrel {

// What an account posts to, as a short text that tells one place from
// another without showing it: the service's name and the first 16 hex digits
// of the SHA-256 of the parts that name the place (a server and an account,
// a bot and a chat, a webhook's address), never a secret in the clear.
// "Telegram:3f9a0c…". The same parts give the same text in every run.
std::string PlaceIdentity(const std::string& service, const std::vector<std::string>& parts);

// X's account: the user its access token belongs to (the digits before the
// token's first "-"), or the whole token when it has no such start.
std::string XPlaceIdentity(const std::string& accessToken);

} // namespace tobrel
