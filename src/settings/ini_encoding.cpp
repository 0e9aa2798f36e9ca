/*
 * Turns a settings file's bytes into UTF-8 lines and turns edited lines back into the file's
 * encoding. DecodeIniBytes picks the encoding from a leading byte-order mark (UTF-8, UTF-16LE,
 * UTF-16BE), or else uses CP932. It splits at CR LF, LF or CR and keeps each line's bytes beside
 * its UTF-8 text, marking lines that hold broken sequences. On the way out, ByteOrderMark,
 * EncodeIniLine and LineBreak give the pieces a writer joins: the mark once, then each line's
 * bytes followed by a CR LF in the same encoding.
 */
#include "settings/ini_encoding.h"

#include "common/text_encoding.h"

namespace tobrel {

namespace {

// A U+FFFD found in decoded text is what marks a line as damaged.
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEMark = "\xFF\xFE";
constexpr std::string_view kUtf16BEMark = "\xFE\xFF";

// substr clamps to the text's length, so a prefix longer than the text just compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Splits 8-bit text at CR LF, LF or CR. CP932 and UTF-8 never use the bytes
// 0x0A and 0x0D inside a character, so splitting bytes is safe for both.
std::vector<std::string_view> SplitByteLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(text.substr(start, i - start));
            // CR LF counts as one break, and a lone CR or LF as one each.
            i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    // "a\r\nb\n" gives "a" and "b", because a final break adds no empty line, while "a\n\nb" gives
    // "a", "" and "b".
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// unit must be below bytes.size() / 2. The pair is read high byte first for big-endian and low
// byte first otherwise, so FF 00 gives 0x00FF in little-endian.
char16_t UnitAt(std::string_view bytes, std::size_t unit, bool bigEndian) {
    const auto b0 = static_cast<unsigned char>(bytes[unit * 2]);
    const auto b1 = static_cast<unsigned char>(bytes[unit * 2 + 1]);
    return static_cast<char16_t>(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0);
}

void DecodeUtf16(std::string_view body, bool bigEndian, TDecodedText& result) {
    // Integer division leaves out an odd last byte, which OddByte reports.
    const std::size_t units = body.size() / 2;
    result.OddByte = body.size() % 2 != 0;
    std::size_t start = 0;
    std::size_t i = 0;
    // emit turns units [start, end) into one line, keeping that range's raw bytes beside its UTF-8
    // text.
    const auto emit = [&](std::size_t end) {
        TRawLine line;
        line.Bytes = std::string(body.substr(start * 2, (end - start) * 2));
        std::u16string text;
        text.reserve(end - start);
        for (std::size_t u = start; u < end; ++u)
            text += UnitAt(body, u, bigEndian);
        line.Text = Utf16ToUtf8(text);
        line.Damaged = line.Text.find(kReplacementUtf8) != std::string::npos;
        result.Lines.push_back(std::move(line));
    };
    while (i < units) {
        const char16_t c = UnitAt(body, i, bigEndian);
        if (c == u'\r' || c == u'\n') {
            emit(i);
            // As in SplitByteLines, the units 'a', CR, LF, 'b' yield the lines "a" and "b".
            i += (c == u'\r' && i + 1 < units && UnitAt(body, i + 1, bigEndian) == u'\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < units)
        emit(units);
}

// Each unit becomes two bytes, high first for big-endian, so U+3042 gives 30 42 big-endian and 42
// 30 little-endian.
std::string Utf16Bytes(std::u16string_view text, bool bigEndian) {
    std::string out;
    out.reserve(text.size() * 2);
    for (const char16_t u : text) {
        const char hi = static_cast<char>(u >> 8);
        const char lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

} // namespace

const char* EncodingName(TIniEncoding encoding) {
    switch (encoding) {
    case TIniEncoding::Cp932:
        return "CP932";
    case TIniEncoding::Utf8Bom:
        return "UTF-8";
    case TIniEncoding::Utf16LE:
        return "UTF-16LE";
    case TIniEncoding::Utf16BE:
        return "UTF-16BE";
    }
    // Reached only for a value outside the enumeration.
    return "?";
}

bool StartsWithByteOrderMark(std::string_view bytes) {
    return StartsWith(bytes, kUtf8Mark) || StartsWith(bytes, kUtf16LEMark) ||
           StartsWith(bytes, kUtf16BEMark);
}

TDecodedText DecodeIniBytes(std::string_view bytes) {
    TDecodedText result;
    if (StartsWith(bytes, kUtf8Mark)) {
        result.Encoding = TIniEncoding::Utf8Bom;
        // The three mark bytes are skipped, so neither the first line's Bytes nor its Text holds
        // them.
        for (const std::string_view line : SplitByteLines(bytes.substr(kUtf8Mark.size()))) {
            TRawLine raw{std::string(line), std::string(line), false};
            // Valid UTF-8 survives the trip through UTF-16 unchanged.
            raw.Damaged = Utf16ToUtf8(Utf8ToUtf16(line)) != line;
            result.Lines.push_back(std::move(raw));
        }
    } else if (StartsWith(bytes, kUtf16LEMark) || StartsWith(bytes, kUtf16BEMark)) {
        const bool bigEndian = StartsWith(bytes, kUtf16BEMark);
        result.Encoding = bigEndian ? TIniEncoding::Utf16BE : TIniEncoding::Utf16LE;
        // Both UTF-16 marks are two bytes long, so substr(2) strips either.
        DecodeUtf16(bytes.substr(2), bigEndian, result);
    } else {
        result.Encoding = TIniEncoding::Cp932;
        const std::vector<std::string_view> byteLines = SplitByteLines(bytes);
        // One conversion of the whole file is much faster than one per line. A
        // broken sequence never swallows a line break, so the lines match up;
        // should they not, each line is converted on its own.
        const std::string wholeText = Cp932ToUtf8(bytes);
        std::vector<std::string_view> textLines = SplitByteLines(wholeText);
        const bool matched = textLines.size() == byteLines.size();
        for (std::size_t i = 0; i < byteLines.size(); ++i) {
            TRawLine raw{std::string(byteLines[i]),
                         matched ? std::string(textLines[i]) : Cp932ToUtf8(byteLines[i]), false};
            // CP932 has no U+FFFD, so one in the text marks a broken sequence.
            raw.Damaged = raw.Text.find(kReplacementUtf8) != std::string::npos;
            result.Lines.push_back(std::move(raw));
        }
    }
    return result;
}

std::string ByteOrderMark(TIniEncoding encoding) {
    switch (encoding) {
    case TIniEncoding::Cp932:
        return {};
    case TIniEncoding::Utf8Bom:
        return std::string(kUtf8Mark);
    case TIniEncoding::Utf16LE:
        return std::string(kUtf16LEMark);
    case TIniEncoding::Utf16BE:
        return std::string(kUtf16BEMark);
    }
    return {};
}

std::string EncodeIniLine(std::string_view text, TIniEncoding encoding, bool& lossy) {
    switch (encoding) {
    case TIniEncoding::Cp932: {
        // The round trip back to UTF-8 differs when some character had no CP932 form. lossy is
        // only ever set here, never cleared, so a caller can collect it over many lines.
        std::string bytes = Utf8ToCp932(text);
        if (Cp932ToUtf8(bytes) != text)
            lossy = true;
        return bytes;
    }
    case TIniEncoding::Utf8Bom:
        // The text is already UTF-8; the mark is added once, by ByteOrderMark, not per line.
        return std::string(text);
    case TIniEncoding::Utf16LE:
        return Utf16Bytes(Utf8ToUtf16(text), false);
    case TIniEncoding::Utf16BE:
        return Utf16Bytes(Utf8ToUtf16(text), true);
    }
    return std::string(text);
}

std::string LineBreak(TIniEncoding encoding) {
    bool lossy = false;
    // CR and LF exist in every encoding here, so the lossy flag is simply dropped.
    return EncodeIniLine("\r\n", encoding, lossy);
}

} // namespace tobrel
