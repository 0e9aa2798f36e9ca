#pragma once

// tobrel-feed replaying a recording into one end-to-end set-up, for the
// feed's tests. Needs TOBREL_FEED and TOBREL_FEED_SAMPLES
// (tests/e2e/CMakeLists.txt).

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e_harness.h"
#include "feed_stand_in.h"

namespace tobrel::test {

// The feed's log of the set-up.
inline std::string ReplayLog(const TEndToEnd& e2e) {
    return ReadWholeFile(e2e.File("TobrelFeed.log"));
}

// The feed's settings of its own (a Feed.ini beside tobrel would have Tobrel
// start a feed as well): its place in Sendai, area 222.
inline std::string SendaiFeedSettings(const TEndToEnd& e2e) {
    const std::string config = e2e.File("feed-by-hand.ini");
    WriteWholeFile(config, "[Location]\r\nLatitude=38.27\r\nLongitude=140.87\r\nAreaCode=222\r\n");
    return config;
}

// Starts the feed replaying file at speed 20 with the settings at config,
// and returns it once it waits for Tobrel's socket; null when it does not
// within 30 s.
inline std::unique_ptr<TChildProcess> StartReplay(TEndToEnd& e2e, const std::string& config,
                                                  const std::string& file) {
    const std::string runtime = std::filesystem::path(e2e.SocketPath()).parent_path().string();
    auto feed = std::make_unique<TChildProcess>(
        std::vector<std::string>{TOBREL_FEED, "--config", config, "--log",
                                 e2e.File("TobrelFeed.log"), "--replay", file, "--speed", "20",
                                 "--pictures", e2e.File("UpImages")},
        std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime});
    const bool waiting = PumpUntil(
        [&e2e] {
            return ReplayLog(e2e).find("waiting for Tobrel's socket") != std::string::npos;
        },
        std::chrono::seconds(30));
    return waiting ? std::move(feed) : nullptr;
}

// The shipped recording of a whole sequence (two early warnings, 震度速報,
// a tsunami advisory, 震源・震度に関する情報 and the advisory's lifting).
inline std::string ShippedSequence() {
    return std::string(TOBREL_FEED_SAMPLES) + "/dmdata-fukushima-2022.jsonl";
}

} // namespace tobrel::test
