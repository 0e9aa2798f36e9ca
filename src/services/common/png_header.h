#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tobrel {

// A picture's width and height in pixels.
struct TPictureSize {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    bool operator==(const TPictureSize&) const = default;
};

// The size a PNG file's header (its signature and the IHDR chunk that must
// follow it) gives; nothing for bytes that do not begin so, or for a width
// or height of 0 or above 2^31 - 1. Only the first 24 bytes are read.
std::optional<TPictureSize> ReadPngSize(std::string_view bytes);

} // namespace tobrel
