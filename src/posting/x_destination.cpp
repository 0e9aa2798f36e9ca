/*
 * Posts through the Twitter bot, and is enabled only when its setting is on and the bot is
 * authorized.
 */
#include "posting/x_destination.h"

#include "twitter/twitter_bot.h"

namespace tobrel {

bool TXDestination::Enabled() const {
    return FSettings.TwitterEnabled && FBot.OAuthStep() == osAuthorized;
}

TPostResult TXDestination::Post(const TPostRequest& request) {
    return FBot.PostStatus(request);
}

} // namespace tobrel
