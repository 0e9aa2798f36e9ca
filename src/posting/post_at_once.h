#pragma once

#include <vector>

#include "posting/destination.h"
#include "twitter/twitter_bot.h"

namespace tobrel {

// One bulletin's post to one destination, and how it ended.
struct TDestinationPost {
    TDestination* Destination = nullptr;
    TPostRequest Request;
    TPostResult Result;
};

// Posts to every destination at once and returns when all have ended:
// destinations whose posts are conversations (TConversingDestination) run
// side by side on one runner, so a slow or dead server delays only its own
// post; any other destination posts with its blocking Post afterwards. The
// pump is called at least every 250 ms while the runner waits.
void PostAtOnce(std::vector<TDestinationPost>& posts, const TPumpCallBack& pump);

} // namespace tobrel
