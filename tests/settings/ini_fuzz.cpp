// libFuzzer target: arbitrary bytes as Tobrel.ini, in every encoding the
// reader tells apart. The first byte picks the byte-order mark put in front
// of the rest (none: CP932; UTF-8; UTF-16LE; UTF-16BE), or, at 4 and above,
// takes the rest as it is. The file is read, read from, written to, and
// written out; what was written must read back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "settings/ini_encoding.h"
#include "settings/ini_file.h"
#include "temp_folder.h"

using namespace tobrel;

namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
    test::WriteWholeFile(path, bytes);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    test::FuzzFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    static const TIniEncoding encodings[] = {TIniEncoding::Cp932, TIniEncoding::Utf8Bom,
                                             TIniEncoding::Utf16LE, TIniEncoding::Utf16BE};
    const unsigned pick = data[0] % 5;
    if (pick < 4)
        bytes.insert(0, ByteOrderMark(encodings[pick]));

    const TDecodedText decoded = DecodeIniBytes(bytes);
    if (pick >= 1 && pick < 4) // without a mark, the rest may still begin with one
        TOBREL_FUZZ_CHECK(decoded.Encoding == encodings[pick]);

    const std::string path = test::FuzzFolder() + "/Tobrel.ini";
    WriteFile(path, bytes);
    TIniFile ini(path);
    ini.ReadString("MainForm", "AccessToken", "");
    ini.ReadInteger("MainForm", "Left", 0);
    ini.ReadBool("Contents", "EEWEnabled", true);
    ini.SectionExists("Service");

    // A value that every encoding can hold is read back as it was written.
    const std::string value = "[緊急地震速報],報番号,<改行>,";
    ini.WriteString("Contents", "Body", value);
    ini.WriteInteger("MainForm", "Left", -12);
    TOBREL_FUZZ_CHECK(ini.ReadString("Contents", "Body", "") == value);
    const std::string written = ini.ToBytes();
    WriteFile(path, written);
    TIniFile again(path);
    TOBREL_FUZZ_CHECK(again.Encoding() == ini.Encoding());
    TOBREL_FUZZ_CHECK(again.ReadString("Contents", "Body", "") == value);
    TOBREL_FUZZ_CHECK(again.ReadInteger("MainForm", "Left", 0) == -12);
    return 0;
}
