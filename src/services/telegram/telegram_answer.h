#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tobrel {

// Readers of the Telegram Bot API's answers. Each takes the raw body and never
// throws.

// sendPhoto, sendMessage: {"ok": true, "result": {"message_id": 42, …}}, the
// id as text; nothing for anything else.
std::optional<std::string> ReadTelegramMessageId(const std::string& body);
// getMe: {"ok": true, "result": {"username": "…"}} as "@username".
std::optional<std::string> ReadTelegramBotName(const std::string& body);
// getChat: the chat's title, or "@username" without one.
std::optional<std::string> ReadTelegramChatName(const std::string& body);

// An error answer: {"ok": false, "error_code": 429, "description": "Too Many
// Requests: retry after 5", "parameters": {"retry_after": 5}}; a group that
// became a supergroup names its new id (parameters.migrate_to_chat_id).
struct TTelegramError {
    long long Code = 0;
    std::string Description;
    std::optional<std::int64_t> RetryAfter; // seconds, 0 to a day
    std::optional<std::int64_t> MigrateTo;
};
TTelegramError ReadTelegramError(const std::string& body);
// "Bad Request: chat not found", with "; the chat's new id is -100…" when it
// moved; empty when the body holds no error.
std::string ReadTelegramErrorText(const std::string& body);

} // namespace tobrel
