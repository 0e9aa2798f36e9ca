// libFuzzer target: arbitrary bytes as the JSON answers of X (a v2 post,
// upload or user answer, a v1.1 status, an error body) and as a rate-limit
// header, read the way the client reads them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "twitter/x_answer.h"

using namespace tobrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    // What the readers give goes into a request body and onto one log line.
    for (const std::string& id : {ReadV2DataId(body), ReadV11IdStr(body)}) {
        TOBREL_FUZZ_CHECK(id.size() <= 64);
        TOBREL_FUZZ_CHECK(id.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"
                                               "ABCDEFGHIJKLMNOPQRSTUVWXYZ_-") == std::string::npos);
    }
    const std::string said = ReadV2ErrorText(body);
    TOBREL_FUZZ_CHECK(said.size() <= 300 + 3);
    for (const char c : said)
        TOBREL_FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
    ReadUnixSeconds(body);
    IsDuplicateRefusal(403, body);
    return 0;
}
