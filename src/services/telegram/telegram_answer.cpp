/*
 * Reads Telegram Bot API answer bodies into message ids, bot and chat names and error details,
 * giving nothing instead of throwing on a body it cannot use. The three success readers share
 * Result, which takes a body only when it is an object whose ok member is the boolean true and
 * which holds a result object. Each reader then picks its own member from that result.
 * ReadTelegramError reads the top-level object instead, and ReadTelegramErrorText builds its line
 * from that reader's fields.
 */
#include "services/telegram/telegram_answer.h"

#include "services/common/json_answer.h"

namespace tobrel {

namespace {

// The result object of a successful answer.
std::optional<nlohmann::json> Result(const std::string& body) {
    const auto answer = ParseObject(body);
    if (!answer)
        return std::nullopt;
    const auto ok = answer->find("ok");
    // An ok that is missing, not a boolean, or false rejects the body, so an error answer never
    // reaches a success reader.
    if (ok == answer->end() || !ok->is_boolean() || !ok->get<bool>())
        return std::nullopt;
    const nlohmann::json* result = ObjectMember(*answer, "result");
    if (result == nullptr)
        return std::nullopt;
    return *result;
}

std::optional<std::int64_t> IntegerMember(const nlohmann::json& object, const char* name) {
    const auto found = object.find(name);
    // Only an integral JSON number counts: 42.0 or "42" gives nothing.
    if (found == object.end() || !found->is_number_integer())
        return std::nullopt;
    return found->get<std::int64_t>();
}

} // namespace

std::optional<std::string> ReadTelegramMessageId(const std::string& body) {
    const auto result = Result(body);
    if (!result)
        return std::nullopt;
    const auto id = IntegerMember(*result, "message_id");
    // A message_id of zero or below reads as no id at all.
    if (!id || *id <= 0)
        return std::nullopt;
    return std::to_string(*id);
}

std::optional<std::string> ReadTelegramBotName(const std::string& body) {
    const auto result = Result(body);
    if (!result)
        return std::nullopt;
    const auto name = IdMember(*result, "username");
    if (!name)
        return std::nullopt;
    return "@" + *name;
}

std::optional<std::string> ReadTelegramChatName(const std::string& body) {
    const auto result = Result(body);
    if (!result)
        return std::nullopt;
    // An empty or missing title falls through to the username.
    if (auto title = TextMember(*result, "title"); title && !title->empty())
        return title;
    if (const auto name = IdMember(*result, "username"))
        return "@" + *name;
    return std::nullopt;
}

TTelegramError ReadTelegramError(const std::string& body) {
    TTelegramError error;
    const auto answer = ParseObject(body);
    if (!answer)
        return error;
    error.Code = IntegerMember(*answer, "error_code").value_or(0);
    error.Description = TextMember(*answer, "description").value_or("");
    if (const nlohmann::json* parameters = ObjectMember(*answer, "parameters")) {
        const auto retry = IntegerMember(*parameters, "retry_after");
        // A retry_after outside 0 to 86400 seconds is dropped; 5 gives RetryAfter 5.
        if (retry && *retry >= 0 && *retry <= 86400)
            error.RetryAfter = retry;
        error.MigrateTo = IntegerMember(*parameters, "migrate_to_chat_id");
    }
    return error;
}

std::string ReadTelegramErrorText(const std::string& body) {
    const TTelegramError error = ReadTelegramError(body);
    std::string text = error.Description;
    // The separator appears only after a description: with none and migrate_to_chat_id -100123,
    // the text is "the chat's new id is -100123".
    if (error.MigrateTo)
        text += (text.empty() ? "" : "; ") + std::string("the chat's new id is ") +
                std::to_string(*error.MigrateTo);
    return text;
}

} // namespace tobrel
