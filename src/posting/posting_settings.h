#pragma once

#include <string>

#include "rules/account_rules.h"
#include "twitter/twitter_api.h"

namespace tobrel {

// The posting policy's switches and today's count of bulletin posts, as the
// "投稿設定" page shows them and the [Posting] section keeps them. The page
// changes the switches; the posting policy changes the count after each
// bulletin it posts.
struct TPostingSettings {
    bool TwitterEnabled = true;            // TwitterEnabled
    TTwitterApi TwitterApi = TTwitterApi::V11; // TwitterApi: "1.1" or "2"
    bool SignificantOnly = false;          // SignificantOnly
    bool ReplyChain = false;               // ReplyChain
    int DailyLimit = 0;                    // DailyLimit; 0: no limit
    std::string PostedDate;                // PostedDate: yyyymmdd of PostedCount
    int PostedCount = 0;                   // PostedCount
    // X's own rules: XKinds, XMinIntensity, XMinMagnitude, XAreas,
    // XSignificantOnly, XDailyLimit, XReplyChain.
    TAccountRules XRules;
};

} // namespace tobrel
