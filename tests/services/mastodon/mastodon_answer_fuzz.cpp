// libFuzzer target: arbitrary bytes as Mastodon's answers (a media
// attachment, a status, the account, an error) and as the time in its
// rate-limit header. Built with clang when
// TOBREL_FUZZ is on (see CMakeLists).
#include <cstddef>
#include <cstdint>
#include <string>

#include "answer_fuzz_checks.h"
#include "common/jst_time.h"
#include "services/mastodon/mastodon_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    CheckId(tobrel::ReadMastodonId(body));
    tobrel::ReadMastodonMediaReady(body);
    const auto account = tobrel::ReadMastodonAccount(body);
    CheckId(account ? std::optional<std::string>(account->substr(1)) : std::nullopt);
    CheckLogText(tobrel::ReadMastodonError(body));
    tobrel::ParseIsoTime(body);
    return 0;
}
