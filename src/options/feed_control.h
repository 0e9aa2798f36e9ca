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
// storeRunFeed keeps Tobrel's switch (Tobrel.ini [Feed] RunFeed) when the
// page is saved.
TFeedPage* MakeFeedPage(TFeedRunner& runner, std::function<void(bool runFeed)> storeRunFeed);
// What the page says after a "保存" while a feed that is not Tobrel's own
// runs: it goes on with the settings it started with.
constexpr const char* OtherFeedKeepsItsSettings =
    "動いている別の tobrel-feed は、起動し直すまで前の設定のままです"
    "（systemd のユニットなら systemctl --user restart tobrel-feed）";
// At Tobrel's start: the feed runs when Tobrel's switch is on and Feed.ini
// names a source.
void StartFeed(TFeedPage& page, TFeedRunner& runner, bool runFeed);

} // namespace tobrel
