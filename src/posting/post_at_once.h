#pragma once

#include <vector>

#include "services/common/destination.h"
#include "twitter/twitter_bot.h"

namespace tobrel {

// One bulletin's post to one destination, and how it ended.
struct TDestinationPost {
    TDestination* Destination = nullptr;
    TPostRequest Request;
    TPostResult Result;
};

// Posts to every destination at once and returns when all have ended (the
// "投稿" button; bulletins go through the dispatcher's queues instead):
// destinations whose posts are conversations (TConversingDestination) run
// side by side on one runner, so a slow or dead server delays only its own
// post. Any other destination (X) posts with its blocking Post from the
// runner's first pump; the requests of its HTTPS transport join the same
// runner, so it neither waits for the others nor holds them up. The pump is
// called at least every 250 ms while the runner waits.
void PostAtOnce(std::vector<TDestinationPost>& posts, const TPumpCallBack& pump);

} // namespace tobrel
