/*
 * Reads Discord's JSON answers without throwing. Message and webhook answers need snowflake ids;
 * an error answer yields its code, message, the field paths an invalid form names, and a bounded
 * retry time. ReadDiscordErrorText joins these into one line.
 */
#include "services/discord/discord_answer.h"

#include <cmath>

#include "services/common/json_answer.h"

namespace tobrel {

namespace {

// The most fields of an invalid form that are named, and how deep they go.
constexpr std::size_t MostFields = 20;
constexpr int DeepestField = 8;

// The member must be a string of digits; an id sent as a JSON number is refused.
std::optional<std::string> SnowflakeMember(const nlohmann::json& object, const char* name) {
    auto id = TextMember(object, name);
    if (!id || !IsSnowflake(*id))
        return std::nullopt;
    return id;
}

// The paths of the fields an invalid form names: each object with an
// "_errors" member is one.
void CollectFields(const nlohmann::json& errors, const std::string& path, int depth,
                   std::vector<std::string>& fields) {
    // Objects more than DeepestField levels below "errors" are not walked; anything that is not an
    // object ends the branch.
    if (!errors.is_object() || depth > DeepestField)
        return;
    for (const auto& [key, value] : errors.items()) {
        // Every level checks the same vector, so once MostFields paths are collected the whole
        // walk stops adding.
        if (fields.size() >= MostFields)
            return;
        // Example: {"attachments":{"0":{"description":{"_errors":[…]}}}} gives
        // "attachments.0.description"; an "_errors" directly under "errors" has an empty path and
        // is not listed.
        if (key == "_errors") {
            if (!path.empty())
                fields.push_back(path);
            continue;
        }
        CollectFields(value, path.empty() ? key : path + "." + key, depth + 1, fields);
    }
}

} // namespace

bool IsSnowflake(const std::string& text) {
    // Twenty digits is enough for any unsigned 64-bit number; the digits-only rule keeps the id
    // usable in a path.
    return !text.empty() && text.size() <= 20 &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

std::optional<TDiscordMessage> ReadDiscordMessage(const std::string& body) {
    const auto answer = ParseObject(body);
    if (!answer)
        return std::nullopt;
    const auto id = SnowflakeMember(*answer, "id");
    const auto channel = SnowflakeMember(*answer, "channel_id");
    if (!id || !channel)
        return std::nullopt;
    return TDiscordMessage{*id, *channel};
}

std::optional<TDiscordWebhookInfo> ReadDiscordWebhookInfo(const std::string& body) {
    const auto answer = ParseObject(body);
    if (!answer)
        return std::nullopt;
    const auto channel = SnowflakeMember(*answer, "channel_id");
    if (!channel)
        return std::nullopt;
    // A missing or non-string name becomes empty; only the channel is required.
    return TDiscordWebhookInfo{TextMember(*answer, "name").value_or(""), *channel};
}

TDiscordError ReadDiscordError(const std::string& body) {
    TDiscordError error;
    const auto answer = ParseObject(body);
    // A body that is not a JSON object gives code 0, an empty message and no fields.
    if (!answer)
        return error;
    if (const auto code = answer->find("code");
        code != answer->end() && code->is_number_integer())
        error.Code = code->get<long long>();
    error.Message = TextMember(*answer, "message").value_or("");
    if (const auto errors = answer->find("errors"); errors != answer->end())
        CollectFields(*errors, "", 0, error.Fields);
    if (const auto retry = answer->find("retry_after"); retry != answer->end() && retry->is_number()) {
        const double seconds = retry->get<double>();
        // Keeps only a finite delay from 0 to 86400 seconds; anything else leaves RetryAfter
        // empty.
        if (std::isfinite(seconds) && seconds >= 0 && seconds <= 86400)
            error.RetryAfter = seconds;
    }
    if (const auto global = answer->find("global"); global != answer->end() && global->is_boolean())
        error.Global = global->get<bool>();
    return error;
}

std::string ReadDiscordErrorText(const std::string& body) {
    const TDiscordError error = ReadDiscordError(body);
    std::string text = error.Message;
    // Example: message "Unknown Webhook" with code 10015 gives "Unknown Webhook (10015)"; a code
    // alone gives "(10015)".
    if (error.Code != 0)
        text += (text.empty() ? "" : " ") + std::string("(") + std::to_string(error.Code) + ")";
    if (!error.Fields.empty()) {
        std::string fields;
        for (const std::string& field : error.Fields)
            fields += (fields.empty() ? "" : ", ") + field;
        // Fields follow after ": ", joined by ", ": "Invalid Form Body (50035):
        // attachments.0.description".
        text += (text.empty() ? "" : ": ") + fields;
    }
    return text;
}

} // namespace tobrel
