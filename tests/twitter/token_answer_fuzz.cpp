// libFuzzer target: arbitrary bytes as the form-encoded answer of the token
// steps ("oauth_token=...&oauth_token_secret=..."), read the way the client
// reads it, and as text to percent-decode.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "twitter/token_answer.h"

using namespace tobrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    for (const char* name : {"oauth_token", "oauth_token_secret", "user_id", "screen_name"}) {
        const std::string value = TokenAnswerValue(input, name);
        TOBREL_FUZZ_CHECK(value.size() <= input.size());
        TOBREL_FUZZ_CHECK(value.find_first_of("&\r\n") == std::string::npos);
        IsPlainTokenValue(value);
        PercentDecode(value);
    }
    // Any name: the text before the first NUL, looked up in the rest.
    const std::size_t nul = input.find('\0');
    if (nul != std::string_view::npos)
        TokenAnswerValue(input.substr(nul + 1), input.substr(0, nul));

    const std::string decoded = PercentDecode(input);
    TOBREL_FUZZ_CHECK(decoded.size() <= input.size());
    return 0;
}
