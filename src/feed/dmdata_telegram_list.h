#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "jma/dmdata_message.h"

namespace tobrel {

// The answer of DM-D.S.S's telegram list (GET /v2/telegram), which the feed
// reads to catch up on what was published while it had no socket. Early
// warnings are not in it.

// The most the feed reads of one answer: its size, and its items (the list
// gives at most 100 a page).
constexpr std::size_t MaxTelegramListBytes = 1024 * 1024;
constexpr std::size_t MaxTelegramListItems = 100;

struct TTelegramListItem {
    // id, classification, head.type, format, and receivedTime (else head.time).
    TDmdataHead Head;
    std::string Url;   // where its body is fetched
    bool Test = false; // head.test: a drill or test telegram (XML telegrams only)
};

struct TTelegramList {
    bool Ok = false;
    int Code = 0; // the HTTP status, or error.code of an error answer
    // Why, when not Ok; when Ok, what was left out of Items (empty: nothing).
    std::string Message;
    // The answer's items that are whole, as listed: newest first.
    std::vector<TTelegramListItem> Items;
    std::string NextPooling; // the cursor of the next ask, given back as cursorToken
    std::string NextToken;   // older items of this ask remain (cursorToken of the next page)
    long long PoolingIntervalMs = 0; // the least wait before asking again
    // 401 or 403: the key may not list telegrams (or is refused).
    bool PermissionMissing = false;
};

// Reads the answer; status is the HTTP status (0 when no answer came).
// Garbage, an answer larger than MaxTelegramListBytes or an ok answer
// without its cursor is refused with the reason; an item that is not whole
// (an id that is not a SHA-384 in hex, no type or url) is left out, and the
// items beyond MaxTelegramListItems are too. Never throws.
TTelegramList ReadTelegramList(int status, std::string_view body);

} // namespace tobrel
