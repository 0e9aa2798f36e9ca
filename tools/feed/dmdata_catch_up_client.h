#pragma once

#include <deque>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include <QObject>
#include <QTimer>

#include "feed/dmdata_catch_up.h"
#include "feed/feed_settings.h"
#include "http_fetch.h"
#include "jma/feed_report.h"

namespace tobrel {

// DM-D.S.S's catch-up after a gap over HTTP, as TDmdataCatchUp plans it:
// the telegram list's cursor is taken at the first connect; after a gap
// (every socket of the road was down) the list is asked since the cursor,
// each planned body is fetched from the list's url with the API key, one
// at a time, oldest first, read as a data message's body is, and handed on
// like a socket's message, so the merger drops what another socket or road
// already brought. One catch-up runs at a time; a list that did not answer
// is asked again a few times.
class TDmdataCatchUpClient : public QObject {
    Q_OBJECT
  public:
    using TLog = std::function<void(const std::string& label, const std::string& text)>;
    using THand = std::function<void(TFeedEvent event)>;

    // The most bytes of one fetched body (as of a socket's message).
    static constexpr std::size_t MaxBodyBytes = 4 * 1024 * 1024;
    // Asks of a list that did not answer, and the wait between them.
    static constexpr int MaxRetries = 3;
    static constexpr int RetryMs = 30 * 1000;
    // Data ids remembered of the sockets' messages (the oldest go first).
    static constexpr std::size_t RememberedIds = 4096;

    TDmdataCatchUpClient(const TFeedSettings& settings, bool test, TLog log, THand hand,
                         std::function<void()> changed, QObject* parent = nullptr);

    // A socket of the road is up; gap: every socket was down before it.
    void Connected(bool gap);
    // A telegram that came on a socket: it is not fetched again.
    void SeenLive(const std::string& dataId);
    // For the "受信" page: why catch-up is off; empty while it is on.
    std::string Notice() const { return FPlanner.Notice(); }

  private:
    void Ask(TDmdataCatchUp::TAsk ask, const std::string& url);
    void Listed(const THttpFetch::TAnswer& answer, TDmdataCatchUp::TAsk ask);
    void FetchNext();
    void Fetched(const TTelegramListItem& item, const THttpFetch::TAnswer& answer);
    void Done();
    void Log(const std::string& text) const { FLog("CatchUp", "DM-D.S.S: " + text); }

    TFeedSettings FSettings;
    TLog FLog;
    THand FHand;
    std::function<void()> FChanged;
    TDmdataCatchUp FPlanner;
    THttpFetch* FFetch;
    std::string FAuthorization;
    bool FBusy = false;
    bool FGapAgain = false; // a gap ended while a catch-up ran
    int FRetries = 0;
    QTimer FRetry;
    std::deque<TTelegramListItem> FToFetch;
    std::size_t FFetchedCount = 0;
    std::deque<std::string> FSeenOrder;
    std::unordered_set<std::string> FSeen;
};

} // namespace tobrel
