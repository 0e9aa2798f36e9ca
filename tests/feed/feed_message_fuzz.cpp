// libFuzzer target: arbitrary bytes as a message of either source, through
// the decoders (including the gzip and Base64 body of DM-D.S.S data, the
// eew-information, earthquake-information, tsunami-information and
// earthquake-nankai documents, Wolfx's earthquake list and JMA's coded
// telegram), the serial order and the record mapping. Every record line made
// must keep its type's shape: 23 fields for an early warning, 19 for
// earthquake information (type 6), 16 for tsunami information (type 7), 15
// for tsunami observations (71), 17 for long-period ground motion (61), 11
// for the Nankai Trough (8), and no control character. Each decoded
// report also becomes a map scene (not painted), whose marks must be finite
// pixels and whose arrival time is never negative. Built with clang when
// TOBREL_FUZZ is on.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "feed/dmdata_ticket.h"
#include "feed/feed_receiver.h"
#include "fuzz_support.h"
#include "jma/body_decoding.h"
#include "jma/dmdata_message.h"
#include "jma/jma_information.h"
#include "jma/jma_telegram.h"
#include "jma/later_information.h"
#include "jma/wolfx_message.h"
#include "map/map_scene.h"

using namespace tobrel;

namespace {

void CheckRecordLine(const std::string& line) {
    // A comma inside a field would show as one field too many.
    const auto commas = std::count(line.begin(), line.end(), ',');
    if (line.rfind("6,", 0) == 0)
        TOBREL_FUZZ_CHECK(commas == 18);
    else if (line.rfind("61,", 0) == 0)
        TOBREL_FUZZ_CHECK(commas == 16);
    else if (line.rfind("7,", 0) == 0)
        TOBREL_FUZZ_CHECK(commas == 15);
    else if (line.rfind("71,", 0) == 0)
        TOBREL_FUZZ_CHECK(commas == 14);
    else if (line.rfind("8,", 0) == 0)
        TOBREL_FUZZ_CHECK(commas == 10);
    else
        TOBREL_FUZZ_CHECK(commas == 22);
    TOBREL_FUZZ_CHECK(std::none_of(line.begin(), line.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    }));
}

bool Finite(const TPixel& pixel) {
    return std::isfinite(pixel.X) && std::isfinite(pixel.Y);
}

void CheckScene(const TFeedEvent& event, const TSite& site) {
    if (event.Kind != TFeedEvent::feReport || event.Report.Cancelled)
        return;
    const TMapScene scene = MakeMapScene(event.Report, site);
    TOBREL_FUZZ_CHECK(!scene.Epicentre || Finite(*scene.Epicentre));
    TOBREL_FUZZ_CHECK(scene.Site && Finite(*scene.Site));
    for (const auto* front : {&scene.PFront, &scene.SFront})
        TOBREL_FUZZ_CHECK(std::all_of(front->begin(), front->end(), Finite));
    for (const std::string& line : scene.SiteLines)
        TOBREL_FUZZ_CHECK(line.find('-') == std::string::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    static const TSite site{35.69, 139.69, 1.0};
    auto ignore = [](const std::string&, const std::string&) {};
    auto clock = [] { return 1704093023000LL; };
    static TFeedReceiver dmdata(TFeedReceiver::frDmdata, site, ignore, CheckRecordLine, clock);
    static TFeedReceiver wolfx(TFeedReceiver::frWolfx, site, ignore, CheckRecordLine, clock);
    dmdata.HandleMessage(text);
    wolfx.HandleMessage(text);
    CheckScene(ReadDmdataMessage(text), site);
    CheckScene(ReadWolfxMessage(text), site);
    ReadEewInformation(text);
    ReadEarthquakeInformation(text);
    ReadTsunamiInformation(text);
    ReadTsunamiObservation(text);
    ReadLongPeriodInformation(text);
    ReadNankaiInformation(text);
    ReadJmaTelegram(text);
    InflateGzip(text, 1 << 20);
    DecodeBase64(text);
    ReadTicketAnswer(200, text);
    return 0;
}
