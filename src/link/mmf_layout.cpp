/*
 * Converts the block header between its struct and 260 bytes: the count, then 32 start offsets,
 * then 32 sizes, each as four little-endian bytes, with encoder and decoder walking one shared
 * field order.
 */
#include "link/mmf_layout.h"

namespace tobrel {

namespace {

void PutLE32(unsigned char*& out, std::int32_t value) {
    auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        *out++ = static_cast<unsigned char>(v >> (8 * i));
}

// Folds the bytes from in[3] down to in[0], so 01 00 00 00 gives 1, then moves the cursor past all
// four.
std::int32_t GetLE32(const unsigned char*& in) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | in[i];
    in += 4;
    return static_cast<std::int32_t>(v);
}

} // namespace

void EncodeFat(const TMMF_FAT& fat, unsigned char* bytes) {
    PutLE32(bytes, fat.Count);
    for (int i = 0; i < MMFSlotCount; ++i)
        PutLE32(bytes, fat.StartAdr[i]);
    for (int i = 0; i < MMFSlotCount; ++i)
        PutLE32(bytes, fat.Size[i]);
}

TMMF_FAT DecodeFat(const unsigned char* bytes) {
    TMMF_FAT fat;
    fat.Count = GetLE32(bytes);
    for (int i = 0; i < MMFSlotCount; ++i)
        fat.StartAdr[i] = GetLE32(bytes);
    for (int i = 0; i < MMFSlotCount; ++i)
        fat.Size[i] = GetLE32(bytes);
    return fat;
}

} // namespace tobrel
