#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tobrel {

// Readers of Discord's answers. Each takes the raw body and never throws.

// A Discord id (a snowflake): 1 to 20 digits, nothing else, so that it may go
// into an address as it is.
bool IsSnowflake(const std::string& text);

// The message an execution with wait=true answers: its id and the channel it
// went to (in a forum, the thread); nothing unless both are snowflakes.
struct TDiscordMessage {
    std::string Id;
    std::string ChannelId;
};
std::optional<TDiscordMessage> ReadDiscordMessage(const std::string& body);

// The webhook a GET of its address answers: its name and channel, for the
// account check; nothing without a channel.
struct TDiscordWebhookInfo {
    std::string Name;
    std::string ChannelId;
};
std::optional<TDiscordWebhookInfo> ReadDiscordWebhookInfo(const std::string& body);

// An error answer: {"code": 10015, "message": "Unknown Webhook"}, with the
// fields a 50035 (Invalid Form Body) names ("attachments.0.description"), and
// for a 429 {"retry_after": 0.8, "global": false} in seconds.
struct TDiscordError {
    long long Code = 0;
    std::string Message;
    std::vector<std::string> Fields;
    std::optional<double> RetryAfter; // at least 0, at most a day
    bool Global = false;
};
TDiscordError ReadDiscordError(const std::string& body);
// "Unknown Webhook (10015)"; empty when the body holds no error.
std::string ReadDiscordErrorText(const std::string& body);

} // namespace tobrel
