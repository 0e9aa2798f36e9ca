// libFuzzer target: arbitrary bytes as a P2P地震情報 message and as a
// history answer, through one reader that keeps its memory of ids, names
// and tsunami areas from input to input. Every record line made must keep
// its type's shape (19 fields for type 6, 16 for type 7) and hold no
// control character; a history answer keeps at most its cap of items.
// Built with clang when TOBREL_FUZZ is on.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "jma/info_record_line.h"
#include "jma/p2pquake_message.h"

using namespace tobrel;

namespace {

void CheckLine(const std::string& line, long fields) {
    TOBREL_FUZZ_CHECK(std::count(line.begin(), line.end(), ',') == fields - 1);
    TOBREL_FUZZ_CHECK(std::none_of(line.begin(), line.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    }));
}

void Check(const TP2PQuakeRead& read) {
    for (const std::string& note : read.Notes)
        TOBREL_FUZZ_CHECK(note.find('\n') == std::string::npos);
    if (read.Event.Kind == TFeedEvent::feQuakeInfo)
        CheckLine(MakeQuakeInfoLine(read.Event.QuakeInfo), 19);
    else if (read.Event.Kind == TFeedEvent::feTsunamiInfo)
        CheckLine(MakeTsunamiInfoLine(read.Event.TsunamiInfo), 16);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    static TP2PQuakeReader reader;
    Check(reader.Read(text));
    constexpr std::size_t cap = 8;
    const TP2PQuakeHistory history = ReadP2PQuakeHistory(text, cap);
    TOBREL_FUZZ_CHECK(history.Items.size() <= cap);
    TOBREL_FUZZ_CHECK(history.Error.empty() || history.Items.empty());
    for (const std::string& item : history.Items)
        Check(reader.Read(item));
    return 0;
}
