// libFuzzer target: arbitrary bytes as an answer of DM-D.S.S's telegram list,
// under each status the feed meets, and the catch-up's plan of it. An item
// read always has an id of 96 lower-case hex digits, an answer never gives
// more than the bound of items, a body is planned only from the API's site
// and only once, and every URL asked next is one line without spaces.
// Built with clang when TOBREL_FUZZ is on.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "feed/dmdata_catch_up.h"
#include "feed/dmdata_telegram_list.h"
#include "fuzz_support.h"

using namespace tobrel;

namespace {

bool IsOneWord(const std::string& url) {
    return std::none_of(url.begin(), url.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte >= 0x7F;
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto seen = [](std::string_view id) { return !id.empty() && id[0] == '0'; };
    for (int status : {200, 403, 503}) {
        const TTelegramList list = ReadTelegramList(status, text);
        TOBREL_FUZZ_CHECK(list.Items.size() <= MaxTelegramListItems);
        TOBREL_FUZZ_CHECK(list.Ok || list.Items.empty());
        TOBREL_FUZZ_CHECK(list.Message.find('\n') == std::string::npos);
        for (const TTelegramListItem& item : list.Items)
            TOBREL_FUZZ_CHECK(item.Head.Id.size() == 96 &&
                              item.Head.Id.find_first_not_of("0123456789abcdef") ==
                                  std::string::npos);
        for (const auto ask : {TDmdataCatchUp::akCursor, TDmdataCatchUp::akCatchUp}) {
            TDmdataCatchUp catchUp("https://api.dmdata.jp/v2/socket", {"telegram.earthquake"},
                                   false);
            TDmdataCatchUp::TPlan plan = catchUp.Answered(list, ask, seen);
            TOBREL_FUZZ_CHECK(IsOneWord(catchUp.ListUrl()) && IsOneWord(plan.MoreUrl));
            // The next page, if any, is the same answer again: nothing twice.
            if (!plan.MoreUrl.empty())
                plan = catchUp.Answered(list, TDmdataCatchUp::akMore, seen);
            std::set<std::string> ids;
            for (const TTelegramListItem& item : plan.Fetch) {
                TOBREL_FUZZ_CHECK(catchUp.IsBodyUrl(item.Url));
                TOBREL_FUZZ_CHECK(!seen(item.Head.Id));
                TOBREL_FUZZ_CHECK(ids.insert(item.Head.Id).second);
            }
            TOBREL_FUZZ_CHECK(ask == TDmdataCatchUp::akCatchUp || plan.Fetch.empty());
        }
    }
    return 0;
}
