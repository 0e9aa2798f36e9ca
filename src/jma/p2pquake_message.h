#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "jma/feed_report.h"
#include "jma/seen_ids.h"

namespace tobrel {

// What one message of P2P地震情報 (its WebSocket, or one item of its
// history) gives.
struct TP2PQuakeRead {
    TFeedEvent Event;
    // The message's own id (the last one seen is where a catch-up starts);
    // empty for a message refused or ignored before its id was read, and for
    // a repeat.
    std::string Id;
    // Lines for the feed's log about what was left out (names that map to
    // no JMA area, each once per reader).
    std::vector<std::string> Notes;
};

// Reads P2P地震情報's JSON API v2 messages into the events the other
// sources give: code 551 (JMAQuake) becomes earthquake information, code 552
// (JMATsunami) tsunami information. Code 556 (the service's early warnings,
// which it does not recommend as an alert) and every other code are ignored;
// a message that cannot be one is a failure with its reason. The service may
// send a message again: a repeat of one of the last ids is ignored. Never
// throws.
//
// The service names areas, not codes: the names go to JMA's codes through
// the built-in tables (地震情報／細分区域, 津波予報区), and a name found in
// neither is left out with one note the first time. Intensities by station
// name no area and are left out. Times carry no zone and are Japan time.
// No event id comes with them: the report time and the origin time are
// what ties a message to a source that has one (the merger of roads,
// feed/road_merger.h).
//
// The reader keeps the tsunami areas in force after the last 552 it read:
// the service lists only areas in force, so an area that drops from the
// list, or the whole list at a lifting (cancelled), is lifted. Hand it the
// messages oldest first (a history answer lists the newest first).
class TP2PQuakeReader {
  public:
    // At most this many unknown names are remembered for their notes.
    static constexpr std::size_t MaxNotedNames = 256;

    TP2PQuakeRead Read(std::string_view text);

  private:
    void NoteUnknown(const std::string& what, const std::string& name,
                     std::vector<std::string>& notes);
    TFeedEvent ReadQuake(const nlohmann::json& message, std::vector<std::string>& notes);
    TFeedEvent ReadTsunami(const nlohmann::json& message, std::vector<std::string>& notes);

    TSeenIds FSeen;
    std::set<std::string> FNotedNames;
    bool FNamesFull = false;
    bool FStationsNoted = false;
    std::vector<TTsunamiArea> FInForce; // after the last 552, without arrival and height
    std::string FInForceTime;           // that 552's report time
};

// JMA's intensity class of a P2P地震情報 scale (10 .. 70, 46 for 震度５弱
// 以上未入電: "!5-"); empty for -1 (unknown) and anything else.
std::string P2PScaleClass(double scale);

// A /v2/history answer: a JSON array of messages.
struct TP2PQuakeHistory {
    std::vector<std::string> Items; // each item's JSON text, in the answer's order
    std::size_t LeftOut = 0;        // items past the cap, not kept
    std::string Error;              // why the answer was refused; empty when read
};

// An answer larger than this is refused whole.
constexpr std::size_t MaxP2PQuakeHistoryBytes = 16 * 1024 * 1024;

// Keeps the first maxItems items (the newest: the service lists them newest
// first) and only counts the rest, so memory stays bounded whatever the
// answer's length. Never throws.
TP2PQuakeHistory ReadP2PQuakeHistory(std::string_view text, std::size_t maxItems = 100);

} // namespace tobrel
