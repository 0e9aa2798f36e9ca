// libFuzzer target: arbitrary bytes as Base64 text for the scrambler's
// decoder (a stored AccessTokenSecret or ConsumerSecret comes from a file the
// user may edit), and as secrets that must survive scrambling unchanged.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/scrambling.h"
#include "fuzz_support.h"

using namespace tobrel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A failure would show a message box in the program: here it is a finding.
    SetScrambleFailureHandler([](const std::string&) { test::FuzzCheckFailed(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    const std::string decoded = Decode(input);
    TOBREL_FUZZ_CHECK(decoded.size() <= input.size() / 4 * 3);
    Decrypt(input);

    TOBREL_FUZZ_CHECK(Decode(Encode(input)) == input);
    TOBREL_FUZZ_CHECK(Decrypt(Encrypt(input)) == input);
    return 0;
}
