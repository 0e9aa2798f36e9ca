#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tobrel {

// The encodings a settings file can have. A file is read in the one its
// byte-order mark names, or in CP932 when it has none, and is written back in
// the same one; a new file is CP932 without a mark.
enum class TIniEncoding { Cp932, Utf8Bom, Utf16LE, Utf16BE };

const char* EncodingName(TIniEncoding encoding);

// One line of the file as it was read: its bytes in the file's encoding,
// without the line break, and the same text in UTF-8.
struct TRawLine {
    std::string Bytes;
    std::string Text;
    bool Damaged = false; // bytes that are not valid in the encoding (shown as U+FFFD)
};

struct TDecodedText {
    TIniEncoding Encoding = TIniEncoding::Cp932;
    std::vector<TRawLine> Lines;
    bool OddByte = false; // a UTF-16 file whose last byte has no partner (dropped)
};

// Splits a whole file into lines at CR LF, LF or CR and decodes each line.
// Never throws on content: broken sequences are marked, not refused.
TDecodedText DecodeIniBytes(std::string_view bytes);

// The byte-order mark that starts a file in this encoding (empty for CP932).
std::string ByteOrderMark(TIniEncoding encoding);
// Whether bytes begin with one of the marks that DecodeIniBytes tells apart.
bool StartsWithByteOrderMark(std::string_view bytes);

// UTF-8 text of one line in the file's encoding, without a line break.
// lossy is set when CP932 has no place for some character (written as "?").
std::string EncodeIniLine(std::string_view text, TIniEncoding encoding, bool& lossy);

// CR LF in the file's encoding.
std::string LineBreak(TIniEncoding encoding);

} // namespace tobrel
