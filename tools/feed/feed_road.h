#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "feed/classification_choice.h"
#include "feed/dmdata_endpoints.h"
#include "feed/feed_settings.h"
#include "feed/feed_status.h"
#include "feed_socket.h"
#include "jma/feed_report.h"
#include "jma/p2pquake_message.h"

namespace tobrel {

class TRoadConnection;
class TTicketClient;
class THttpFetch;
class TDmdataCatchUpClient;

// One road the reports come by (DM-D.S.S, Wolfx or P2P地震情報) with its own
// sockets, each with its own back-off and liveness: decodes each message the
// road's way and hands the event to the program (Take), which passes it
// through the merger of roads. DM-D.S.S keeps a socket on each endpoint of
// [DMData] Endpoints, each with its own ticket, so that a restart of one
// server costs nothing; the road is down only when every socket is. When
// every socket of the road was down and one is up again, what the road
// published meanwhile is fetched: DM-D.S.S's telegram list since its cursor,
// Wolfx's earthquake list at once, P2P地震情報's history since the last item
// seen.
class TFeedRoad : public QObject {
    Q_OBJECT
  public:
    using TRoad = TFeedSettings::TSource;
    using TLog = std::function<void(const std::string& label, const std::string& text)>;
    // What the socket that brought the event is to do.
    struct TTaken {
        std::string Reply;        // send back
        bool Reconnect = false;   // the server ends the connection
        bool CarriedData = false; // a report: the connection works
    };
    using TTake = std::function<TTaken(TFeedEvent event, TRoad road)>;
    using TSocketMaker = std::function<std::unique_ptr<TFeedSocket>()>;

    // Items of P2P地震情報's history read at most after a gap, and the
    // answer's bound in bytes.
    static constexpr int HistoryItems = 100;

    TFeedRoad(TRoad road, const TFeedSettings& settings, bool test, TLog log,
              const TSocketMaker& makeSocket, TTake take, std::function<void(TFeedRoad&)> changed,
              QObject* parent = nullptr);
    ~TFeedRoad() override;

    void Start();
    TRoad Road() const { return FRoad; }
    // One of its sockets is up.
    bool Up() const;
    TFeedStatus::TRoad Status() const;
    // What the road does not deliver that was asked for (DM-D.S.S's refused
    // classifications), in Japanese; empty: nothing.
    std::string Notice() const;

  private:
    void Wire(TRoadConnection& connection, std::function<void()> begin,
              std::function<TFeedEvent(const std::string&)> decode, std::function<void()> connected,
              std::function<bool(int)> closed = {});
    void BeginDmdata(TRoadConnection& connection, const std::string& endpoint);
    TFeedEvent ReadDmdata(TRoadConnection& connection, const std::string& endpoint,
                          const std::string& text);
    // The endpoint's socket or ticket was refused with code: true when the
    // endpoint is given up for the contract's connection limit.
    bool ConnectionLimit(TRoadConnection& connection, const std::string& endpoint, int code);
    void ClassificationsGivenUp(const std::string& why);
    void SocketUp(const std::function<void()>& connected);
    void SocketDown(const std::string& errorText);
    TFeedEvent ReadP2PQuake(const std::string& text);
    // P2P地震情報: the history since the last item seen (or, at the first
    // connection, only the newest item's id, where the next catch-up starts).
    void FetchHistory(bool catchUp);
    void TakeHistory(const std::string& body);
    void Log(const std::string& label, const std::string& text) const { FLog(label, text); }

    TRoad FRoad;
    TFeedSettings FSettings;
    bool FTest;
    TLog FLog;
    TTake FTake;
    std::function<void(TFeedRoad&)> FChanged;
    std::vector<std::unique_ptr<TRoadConnection>> FConnections;
    TTicketClient* FTickets = nullptr; // DM-D.S.S
    TClassificationChoice FClassifications;
    std::unique_ptr<TDmdataSockets> FSockets; // DM-D.S.S: the endpoints kept
    TDmdataCatchUpClient* FCatchUp = nullptr; // DM-D.S.S
    THttpFetch* FFetch = nullptr;             // P2P地震情報
    TP2PQuakeReader FP2PQuake;
    std::string FLastItemId; // P2P地震情報: the newest item seen
    bool FFetching = false;
    bool FEverUp = false; // one of its sockets was up once
    bool FWasUp = false;  // one of its sockets was up before the last change
    long long FLastMessageMs = 0;
    std::string FError;   // the last error, in Japanese
    std::string FRefused; // why the road was refused; empty: it was not
    std::string FNotice;
};

} // namespace tobrel
