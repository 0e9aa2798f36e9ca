// libFuzzer target: arbitrary bytes as the Telegram Bot API's answers (a sent
// message, the bot, the chat, an error with its parameters). Built with clang
// when TOBREL_FUZZ is on (see CMakeLists).
#include <cstddef>
#include <cstdint>
#include <string>

#include "answer_fuzz_checks.h"
#include "services/telegram/telegram_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    // A message id goes into the next reply as a number.
    if (const auto id = tobrel::ReadTelegramMessageId(body)) {
        TOBREL_FUZZ_CHECK(!id->empty() && id->size() <= 19);
        TOBREL_FUZZ_CHECK(id->find_first_not_of("0123456789") == std::string::npos);
        TOBREL_FUZZ_CHECK(std::stoll(*id) > 0);
    }
    const auto bot = tobrel::ReadTelegramBotName(body);
    CheckId(bot ? std::optional<std::string>(bot->substr(1)) : std::nullopt);
    if (const auto chat = tobrel::ReadTelegramChatName(body))
        CheckLogText(*chat);
    const tobrel::TTelegramError error = tobrel::ReadTelegramError(body);
    if (error.RetryAfter)
        TOBREL_FUZZ_CHECK(*error.RetryAfter >= 0 && *error.RetryAfter <= 86400);
    CheckLogText(tobrel::ReadTelegramErrorText(body));
    return 0;
}
