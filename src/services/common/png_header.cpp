/*
 * Reads a PNG picture's width and height from its first 24 bytes: the signature, the IHDR chunk's
 * length and type, then two big-endian 32-bit numbers.
 */
#include "services/common/png_header.h"

namespace tobrel {

namespace {

constexpr std::string_view Signature("\x89PNG\r\n\x1a\n", 8);
// The length of the IHDR chunk's data, then its type.
constexpr std::string_view HeaderChunk("\0\0\0\x0dIHDR", 8);
constexpr std::uint32_t LargestSide = 0x7fffffff;

std::uint32_t BigEndian32(std::string_view bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

} // namespace

std::optional<TPictureSize> ReadPngSize(std::string_view bytes) {
    if (bytes.size() < 24 || bytes.substr(0, 8) != Signature || bytes.substr(8, 8) != HeaderChunk)
        return std::nullopt;
    // Width sits at offset 16 and height at 20, right after the chunk's length and type.
    const TPictureSize size{BigEndian32(bytes.substr(16)), BigEndian32(bytes.substr(20))};
    if (size.Width == 0 || size.Height == 0 || size.Width > LargestSide || size.Height > LargestSide)
        return std::nullopt;
    return size;
}

} // namespace tobrel
