#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "feed/dmdata_telegram_list.h"

namespace tobrel {

// What DM-D.S.S published while the feed had no socket, through the
// telegram list at the origin of [DMData] ApiUrl. The list's cursor is taken
// at the first connect and kept; after a gap the list is asked with it, and
// each listed telegram the feed reads and has not had live is fetched from
// the list's url, oldest first, and read with ReadDmdataTelegram under the
// item's head. A key without the list's or the bodies' permission turns
// catch-up off for the run.
class TDmdataCatchUp {
  public:
    // The pages of one catch-up the feed follows (100 telegrams a page).
    static constexpr int MaxPages = 10;

    // apiUrl: [DMData] ApiUrl; classifications: those the feed takes (the
    // early warnings' are never listed); test: drills and tests as well.
    TDmdataCatchUp(std::string apiUrl, std::vector<std::string> classifications, bool test);

    // What the next answer is to.
    enum TAsk {
        akCursor,  // the first connect (or a cursor refused): only take the cursor
        akCatchUp, // after a gap: the telegrams since the cursor
        akMore,    // the next page of a catch-up (TPlan::MoreUrl)
    };

    // The list to ask for akCursor and akCatchUp: /v2/telegram at the API's
    // origin, JSON bodies, 100 a page, with the kept cursor when there is one.
    std::string ListUrl() const;
    bool HasCursor() const { return !FCursor.empty(); }

    struct TPlan {
        // The bodies to fetch, oldest first; given once the last page is in.
        std::vector<TTelegramListItem> Fetch;
        std::string MoreUrl;    // the next page to ask (akMore), or empty
        std::string Line;       // for the log: what went wrong or was left out; may be empty
        bool TryAgain = false;  // the list did not answer (no answer, 429, 5xx): ask later
        bool TurnedOff = false; // this answer turned catch-up off (Line says why)
    };
    // One answer of the list. seenLive tells whether a data id came already
    // (on a socket of any road): such a telegram is not fetched again.
    TPlan Answered(const TTelegramList& list, TAsk ask,
                   const std::function<bool(std::string_view)>& seenLive);

    // A body's fetch answered status (not 200): the log line. 401 and 403
    // turn catch-up off (the key may not fetch bodies: telegram.data).
    std::string BodyRefused(int status);

    bool IsOff() const { return FOff; }
    // For the "受信" page: why catch-up is off; empty while it is on.
    std::string Notice() const;

    // Whether a listed body's url may be fetched with the API key: a URL the
    // feed may use at all, on the API's own host or a host of its site
    // (data.api.dmdata.jp for api.dmdata.jp).
    bool IsBodyUrl(std::string_view url) const;

  private:
    void TurnOff(TPlan& plan, const std::string& why);

    std::string FOrigin; // scheme://host[:port] of the API
    std::string FHost;   // its host, lower case
    std::vector<std::string> FClassifications;
    bool FTest = false;
    std::string FCursor;
    bool FOff = false;
    std::string FOffWhy;
    // The catch-up under way across its pages.
    int FPages = 0;
    std::vector<TTelegramListItem> FPending;
    std::unordered_set<std::string> FPendingIds;
};

} // namespace tobrel
