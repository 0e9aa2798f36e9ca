// libFuzzer target: arbitrary bytes as the picture whose PNG header gives a
// Bluesky post's aspect ratio. Built with clang when TOBREL_FUZZ is on (see
// CMakeLists).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "services/common/png_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto picture = tobrel::ReadPngSize(bytes)) {
        TOBREL_FUZZ_CHECK(size >= 24);
        TOBREL_FUZZ_CHECK(picture->Width >= 1 && picture->Width <= 0x7fffffff);
        TOBREL_FUZZ_CHECK(picture->Height >= 1 && picture->Height <= 0x7fffffff);
    }
    return 0;
}
