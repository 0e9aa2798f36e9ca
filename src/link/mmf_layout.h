#pragma once

#include <cstdint>

namespace tobrel {

// The block the sibling writes its record lines into. Its layout is shared
// with the sibling byte for byte: a 260-byte header, then the strings as
// UTF-16LE without terminator, all integers signed 32-bit little-endian.
// The block is a regular file of the runtime folder, under one of these names.
constexpr const char* MMFBlockName = "8C841548-1936-4281-BA7E-23093C290879";
constexpr const char* MMFTestBlockName = "8F3A16AF-C1A5-4F20-A910-AFA779FEA3C0";
constexpr int MMFBlockSize = 0x8000;
constexpr int MMFSlotCount = 32;
constexpr int MMFMaxStrings = 31;                                      // slot 31 is never written
constexpr int MMFHeaderSize = 4 + 4 * MMFSlotCount + 4 * MMFSlotCount; // 260

struct TMMF_FAT {
    std::int32_t Count = 0;
    std::int32_t StartAdr[MMFSlotCount] = {};
    std::int32_t Size[MMFSlotCount] = {};
};

// Header <-> its 260 bytes in the block.
void EncodeFat(const TMMF_FAT& fat, unsigned char* bytes);
TMMF_FAT DecodeFat(const unsigned char* bytes);

} // namespace tobrel
