/*
 * Reads the few members the Mastodon destination needs from an answer's body. Each reader first
 * parses the body as a JSON object, and gives nothing, false or an empty string when the body is
 * not one or lacks the member.
 */
#include "services/mastodon/mastodon_answer.h"

#include "services/common/json_answer.h"

namespace tobrel {

std::optional<std::string> ReadMastodonId(const std::string& body) {
    const auto answer = ParseObject(body);
    return answer ? IdMember(*answer, "id") : std::nullopt;
}

bool ReadMastodonMediaReady(const std::string& body) {
    const auto answer = ParseObject(body);
    return answer && IdMember(*answer, "url").has_value();
}

std::optional<std::string> ReadMastodonAccount(const std::string& body) {
    const auto answer = ParseObject(body);
    if (!answer)
        return std::nullopt;
    const auto account = IdMember(*answer, "acct");
    if (!account)
        return std::nullopt;
    return "@" + *account;
}

std::string ReadMastodonError(const std::string& body) {
    const auto answer = ParseObject(body);
    return answer ? TextMember(*answer, "error").value_or("") : std::string();
}

} // namespace tobrel
