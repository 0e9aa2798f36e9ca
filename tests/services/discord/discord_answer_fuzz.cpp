// libFuzzer target: arbitrary bytes as Discord's answers (a message, the
// webhook, an error with the fields of an invalid form, a rate limit).
// Built with clang when TOBREL_FUZZ is on (see CMakeLists).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "answer_fuzz_checks.h"
#include "services/discord/discord_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    if (const auto message = tobrel::ReadDiscordMessage(body)) {
        // Both go into an address as they are.
        TOBREL_FUZZ_CHECK(tobrel::IsSnowflake(message->Id));
        TOBREL_FUZZ_CHECK(tobrel::IsSnowflake(message->ChannelId));
    }
    if (const auto webhook = tobrel::ReadDiscordWebhookInfo(body)) {
        TOBREL_FUZZ_CHECK(tobrel::IsSnowflake(webhook->ChannelId));
        CheckLogText(webhook->Name);
    }
    const tobrel::TDiscordError error = tobrel::ReadDiscordError(body);
    TOBREL_FUZZ_CHECK(error.Fields.size() <= 20);
    if (error.RetryAfter)
        TOBREL_FUZZ_CHECK(std::isfinite(*error.RetryAfter) && *error.RetryAfter >= 0 &&
                          *error.RetryAfter <= 86400);
    CheckLogText(tobrel::ReadDiscordErrorText(body));
    return 0;
}
