// Load and write-back times of the settings file, with a typical Tobrel.ini
// and with a 10 MB one (CP932 and UTF-16).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <stdlib.h>
#include <unistd.h>

#include "common/program_folder.h"
#include "common/text_encoding.h"
#include "settings/ini_file.h"
#include "settings/options_settings.h"

namespace {

using namespace tobrel;

// Each instance makes its own folder under /tmp with mkdtemp and points the program folder at it
// through SetExeDir. The destructor deletes Tobrel.ini and TobrelError.log and then the folder;
// rmdir fails if any other file is left, and the folder stays.
class TBenchFolder {
public:
    TBenchFolder() {
        char pattern[] = "/tmp/tobrel-bench-XXXXXX";
        FPath = ::mkdtemp(pattern);
        SetExeDir(FPath);
    }
    ~TBenchFolder() {
        std::remove((FPath + "/Tobrel.ini").c_str());
        std::remove((FPath + "/TobrelError.log").c_str());
        ::rmdir(FPath.c_str());
    }
    std::string File() const { return FPath + "/Tobrel.ini"; }

private:
    std::string FPath;
};

void Write(const std::string& path, const std::string& bytes) {
    // Binary mode with truncation writes the bytes exactly as given, keeping the BOM and CRLF, and
    // replaces anything left by an earlier benchmark.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string TypicalFile() {
    // The file is stored in CP932, so loading it includes the code-page conversion.
    return Utf8ToCp932(
        "[MainForm]\r\nLeft=200\r\nTop=200\r\nAccessToken=12345-abcdef\r\n"
        "AccmusVruekDquilw=GIEtks8QUkI0rK0BjS5VMju3I5cowdwTCmiNFDe7BLY/pS+20hflSI==\r\n"
        "ConEnabled=0\r\nSendOnlyOnKeiho=0\r\nConMagValue=10\r\nConShindoValue=7\r\n"
        "UseSenvikCondition=1\r\nMagEnabled=0\r\nShindoEnabled=1\r\n\r\n"
        "[Contents]\r\nEEWEnabled=1\r\nBody=[[緊急地震速報]],現在時間,[現在],<改行>,報番号,最終報,"
        "<全角空白>,警報地域の数,<改行>,[発生：],地震発生時刻,<改行>,メイン画像URL,\r\n"
        "GoogleMapsURL=https://maps.google.com/maps?t=k&ll=36.0,136.0&q=LatLon&z=5\r\n"
        "KMMEnabled=0\r\nKMMBody=[[強震モニタ監視]],現在時間,報番号,メイン画像URL,\r\n\r\n");
}

std::string TenMegabytes() {
    std::string text = "[MainForm]\r\nLeft=200\r\n\r\n[Big]\r\n";
    // Each key is named after the text's length at that point, so every key is unique. The loop
    // stops at the first size of at least 10 MiB of UTF-8, and callers convert the result
    // afterwards.
    while (text.size() < 10 * 1024 * 1024)
        text += "Key" + std::to_string(text.size()) + "=[緊急地震速報],報番号,<改行>,\r\n";
    return text;
}

std::string Utf16LE(const std::string& utf8) {
    // The output starts with an FF FE byte-order mark, then each UTF-16 unit is written low byte
    // first.
    std::string out = "\xFF\xFE";
    for (const char16_t u : Utf8ToUtf16(utf8)) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

void LoadChangeWrite(benchmark::State& state, const std::string& bytes) {
    TBenchFolder folder;
    Write(folder.File(), bytes);
    // Each iteration reloads the file, which already holds the previous iteration's write, sets
    // MainForm/Left and writes the whole file back. The byte count uses the original size every
    // time.
    for (auto _ : state) {
        TIniFile ini(folder.File());
        ini.WriteInteger("MainForm", "Left", static_cast<int>(state.iterations()));
        ini.UpdateFile();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void LoadOnly(benchmark::State& state, const std::string& bytes) {
    TBenchFolder folder;
    Write(folder.File(), bytes);
    for (auto _ : state) {
        TIniFile ini(folder.File());
        // The file never changes here. Reading one value keeps the load from being discarded.
        benchmark::DoNotOptimize(ini.ReadInteger("MainForm", "Left", 0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_TypicalLoadChangeWrite(benchmark::State& state) { LoadChangeWrite(state, TypicalFile()); }

// A whole run as far as the settings go: load, ReadIni, WriteIni, write back.
void BM_TypicalStartAndExit(benchmark::State& state) {
    TBenchFolder folder;
    Write(folder.File(), TypicalFile());
    for (auto _ : state) {
        TIniFile ini(folder.File());
        TOptionsValues values = ReadOptionsValues(&ini);
        // Left is changed so that WriteIni receives values that differ from the ones just read.
        values.Window.Left += 1;
        WriteIni(&ini, values.Settings());
        ini.UpdateFile();
    }
}
// The 10 MB text is generated and converted once, before the timed loop starts.
void BM_TenMegabytesCp932Load(benchmark::State& state) { LoadOnly(state, Utf8ToCp932(TenMegabytes())); }
void BM_TenMegabytesCp932LoadChangeWrite(benchmark::State& state) {
    LoadChangeWrite(state, Utf8ToCp932(TenMegabytes()));
}
void BM_TenMegabytesUtf16LoadChangeWrite(benchmark::State& state) {
    LoadChangeWrite(state, Utf16LE(TenMegabytes()));
}

// The typical file is timed in microseconds and the 10 MB files in milliseconds.
BENCHMARK(BM_TypicalLoadChangeWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypicalStartAndExit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TenMegabytesCp932Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TenMegabytesCp932LoadChangeWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TenMegabytesUtf16LoadChangeWrite)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
