#pragma once

#include <string>

#include "common/program_folder.h"
#include "common/text_encoding.h"
#include "temp_folder.h"

namespace tobrel::test {

// UTF-8 text as the bytes of a UTF-16 file body, without a byte-order mark.
inline std::string Utf16Bytes(const std::string& utf8, bool bigEndian) {
    std::string out;
    for (const char16_t u : Utf8ToUtf16(utf8)) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

} // namespace tobrel::test
