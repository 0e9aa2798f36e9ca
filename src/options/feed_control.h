#pragma once

// How the options window sets up its "受信" page and the feed it runs: the
// files they share (Feed.ini beside Tobrel.ini, the feed's log beside
// Tobrel's, the status file in the runtime folder) and the area table.

#include <functional>
#include <string>

class QObject;

namespace tobrel {

class TFeedPage;
class TFeedRunner;

// Feed.ini beside Tobrel.ini.
std::string FeedIniPath();
TFeedRunner* MakeFeedRunner(std::function<void(const std::string&)> logLine, QObject* parent);
TFeedPage* MakeFeedPage(TFeedRunner& runner);
// At Tobrel's start: the feed runs when Feed.ini names a source.
void StartFeed(TFeedPage& page, TFeedRunner& runner);

} // namespace tobrel
