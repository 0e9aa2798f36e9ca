#include "services/x/x_destination.h"

#include <memory>

#include "net/https_runner.h"
#include "services/common/destination_text.h"
#include "services/common/guarded_post.h"
#include "twitter/twitter_bot.h"
#include "twitter/twitter_status_post.h"

namespace tobrel {

bool TXDestination::Enabled() const {
    return FSwitchedOn && FBot.OAuthStep() == osAuthorized;
}

bool TXDestination::TextFits(const std::string& text) const {
    return XWeightedLength(text) <= XMaxWeightedLength;
}

TPostResult TXDestination::Post(const TPostRequest& request) {
    return FBot.PostStatus(request);
}

void TXDestination::StartPost(const TPostRequest& request, THttpsPool& pool, TPostDone done) {
    AddGuardedPost(pool, FBot.Transport(FBot.Api()), FBot.NewStatusPost(request), std::move(done));
}

} // namespace tobrel

namespace tobrel {

std::optional<TWarmTarget> TXDestination::WarmTarget() const {
    if (!Enabled() || FBot.Api() != TTwitterApi::V2)
        return std::nullopt;
    return TWarmTarget{FBot.ApiUrl("/"), &FBot.Transport(TTwitterApi::V2)};
}

} // namespace tobrel
