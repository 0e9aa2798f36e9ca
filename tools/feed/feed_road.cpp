#include "feed_road.h"

#include <algorithm>
#include <utility>

#include "common/jst_time.h"
#include "common/text_encoding.h"
#include "dmdata_catch_up_client.h"
#include "feed/dmdata_ticket.h"
#include "http_fetch.h"
#include "jma/dmdata_message.h"
#include "jma/json_reading.h"
#include "jma/server_text.h"
#include "jma/wolfx_message.h"
#include "road_connection.h"
#include "ticket_client.h"

namespace tobrel {

namespace {
// P2P地震情報 sends no heartbeat: a socket quiet this long is pinged.
constexpr long long P2PQuakePingAfterMs = 60 * 1000;
// Wolfx's earthquake list socket sends the list at once when asked so.
constexpr const char* WolfxListQuery = "query_jmaeqlist";

std::string WithQuery(const std::string& url, const std::string& query) {
    return url + (url.find('?') == std::string::npos ? "?" : "&") + query;
}

// The code of a DM-D.S.S error message (4409, ...); 0 when it has none.
int ErrorCode(const std::string& text) {
    std::string error;
    const auto message = ParseJson(text, error);
    const auto code = message ? IdMember(*message, "code") : std::nullopt;
    long long value = 0;
    if (!code || code->size() > 6 || !TryStrToInt(*code, value) || value < 0)
        return 0;
    return static_cast<int>(value);
}

// The id of an item of P2P地震情報's history; empty when it has none.
std::string HistoryItemId(const std::string& item) {
    std::string error;
    const auto message = ParseJson(item, error);
    return message ? TextMember(*message, "id").value_or("") : std::string();
}
} // namespace

TFeedRoad::TFeedRoad(TRoad road, const TFeedSettings& settings, bool test, TLog log,
                     const TSocketMaker& makeSocket, TTake take,
                     std::function<void(TFeedRoad&)> changed, QObject* parent)
    : QObject(parent), FRoad(road), FSettings(settings), FTest(test), FLog(std::move(log)),
      FTake(std::move(take)), FChanged(std::move(changed)),
      FClassifications(settings.Classifications) {
    auto add = [&](const std::string& name, long long pingAfterMs) -> TRoadConnection& {
        FConnections.push_back(std::make_unique<TRoadConnection>(
            name, makeSocket(), FSettings.CAFile, FLog, pingAfterMs, this));
        return *FConnections.back();
    };
    switch (road) {
    case TFeedSettings::fsDmdata: {
        FTickets = new TTicketClient(this);
        FSockets = std::make_unique<TDmdataSockets>(FSettings.Endpoints);
        FCatchUp = new TDmdataCatchUpClient(
            FSettings, FTest, FLog,
            [this](TFeedEvent event) {
                FLastMessageMs = UnixNowMs();
                FTake(std::move(event), FRoad);
                FChanged(*this);
            },
            [this] { FChanged(*this); }, this);
        const std::vector<std::string> endpoints = FSockets->Kept();
        for (const std::string& endpoint : endpoints) {
            TRoadConnection& socket = add("DM-D.S.S (" + endpoint + ")", 0);
            Wire(
                socket, [this, &socket, endpoint] { BeginDmdata(socket, endpoint); },
                [this, &socket, endpoint](const std::string& text) {
                    return ReadDmdata(socket, endpoint, text);
                },
                {},
                [this, &socket, endpoint](int code) {
                    return ConnectionLimit(socket, endpoint, code);
                });
        }
        break;
    }
    case TFeedSettings::fsWolfx: {
        TRoadConnection& warnings = add("Wolfx", 0);
        Wire(
            warnings, [this, &warnings] { warnings.Open(FSettings.WolfxUrl, {}); },
            [](const std::string& text) { return ReadWolfxMessage(text); }, {});
        if (FSettings.WolfxEqlistUrl == "none") {
            Log("Connect", "[Wolfx] EqlistUrl=none: no earthquake list, early warnings only");
            break;
        }
        TRoadConnection& list = add("the earthquake list", 0);
        auto listUp = std::make_shared<bool>(false);
        Wire(
            list, [this, &list] { list.Open(FSettings.WolfxEqlistUrl, {}); },
            [](const std::string& text) { return ReadWolfxMessage(text); },
            // What the list holds now, at once: at the first connection its
            // newest entry is what the feed counts as seen, after a gap it
            // is what was missed (the receiver drops what it has taken).
            [&list, listUp, this] {
                if (std::exchange(*listUp, true))
                    Log("CatchUp", "Wolfx: asking for the earthquake list");
                list.SendText(WolfxListQuery);
            });
        break;
    }
    case TFeedSettings::fsP2pquake: {
        FFetch = new THttpFetch(this);
        TRoadConnection& socket = add("P2P地震情報", P2PQuakePingAfterMs);
        Wire(
            socket, [this, &socket] { socket.Open(FSettings.P2pquakeUrl, {}); },
            [this](const std::string& text) { return ReadP2PQuake(text); }, {});
        break;
    }
    case TFeedSettings::fsNone:
        break;
    }
}

TFeedRoad::~TFeedRoad() {
    // A ticket or a fetch may report its end while it goes: while the road
    // is still whole, or not at all.
    delete FCatchUp;
    delete FTickets;
    delete FFetch;
    FConnections.clear();
}

void TFeedRoad::Start() {
    for (const auto& connection : FConnections)
        connection->Start();
}

bool TFeedRoad::Up() const {
    return std::any_of(FConnections.begin(), FConnections.end(),
                       [](const auto& connection) { return connection->Up(); });
}

void TFeedRoad::Wire(TRoadConnection& connection, std::function<void()> begin,
                     std::function<TFeedEvent(const std::string&)> decode,
                     std::function<void()> connected, std::function<bool(int)> closed) {
    TRoadConnection* socket = &connection;
    connection.SetEvents(
        {std::move(begin), [this, connected] { SocketUp(connected); },
         [this, socket, decode](const std::string& text) {
             FLastMessageMs = UnixNowMs();
             const TTaken taken = FTake(decode(text), FRoad);
             if (taken.CarriedData)
                 socket->DataArrived();
             if (!taken.Reply.empty())
                 socket->SendText(taken.Reply);
             if (taken.Reconnect)
                 socket->Close({}, "受信元が接続を閉じました");
             FChanged(*this);
         },
         [this](const std::string& errorText, int) { SocketDown(errorText); }, std::move(closed)});
}

void TFeedRoad::SocketUp(const std::function<void()>& connected) {
    const bool gap = FEverUp && !FWasUp;
    const bool first = !FEverUp;
    FEverUp = true;
    FWasUp = true;
    FError.clear();
    FRefused.clear();
    FChanged(*this);
    if (connected)
        connected();
    if (FRoad == TFeedSettings::fsP2pquake && (gap || first))
        FetchHistory(gap);
    if (FCatchUp && (gap || first))
        FCatchUp->Connected(gap);
}

void TFeedRoad::SocketDown(const std::string& errorText) {
    FError = errorText;
    FWasUp = Up();
    FChanged(*this);
}

TFeedStatus::TRoad TFeedRoad::Status() const {
    TFeedStatus::TRoad status;
    status.Key = FeedSourceKey(FRoad);
    status.Name = FeedSourceName(FRoad);
    status.LastMessageMs = FLastMessageMs;
    status.Error = FRefused.empty() ? FError : FRefused;
    long long retryAt = 0;
    bool waiting = false;
    for (const auto& connection : FConnections) {
        if (connection->Up()) {
            status.State = TFeedStatus::TRoad::rsConnected;
            return status;
        }
        if (connection->State() == TRoadConnection::csWaiting) {
            waiting = true;
            retryAt =
                retryAt == 0 ? connection->RetryAtMs() : std::min(retryAt, connection->RetryAtMs());
        }
    }
    status.RetryAtMs = retryAt;
    status.State = !FRefused.empty() ? TFeedStatus::TRoad::rsRefused
                   : waiting         ? TFeedStatus::TRoad::rsWaiting
                                     : TFeedStatus::TRoad::rsConnecting;
    return status;
}

std::string TFeedRoad::Notice() const {
    std::string notice = FNotice;
    for (const std::string& more : {FSockets ? FSockets->Notice() : std::string(),
                                    FCatchUp ? FCatchUp->Notice() : std::string()})
        if (!more.empty())
            notice += (notice.empty() ? "" : "。") + more;
    return notice;
}

// ---- DM-D.S.S ----

void TFeedRoad::BeginDmdata(TRoadConnection& socket, const std::string& endpoint) {
    Log("Connect",
        "asking " + UrlForLog(FSettings.ApiUrl) + " for a WebSocket ticket for " + endpoint);
    const std::vector<std::string> asked = FClassifications.ToAsk();
    FTickets->Request(FSettings.ApiUrl, FSettings.ApiKey, asked, FTest, FSettings.CAFile,
                      [this, &socket, endpoint, asked](const TTicketAnswer& answer) {
                          // Another socket's ticket gave classifications up meanwhile.
                          if (!answer.Ok && asked != FClassifications.ToAsk()) {
                              socket.Failed("asking again for the early warnings alone", {}, 0);
                              return;
                          }
                          if (!answer.Ok && IsConnectionLimit(answer.Code) &&
                              ConnectionLimit(socket, endpoint, answer.Code))
                              return;
                          if (!answer.Ok && FClassifications.Refused(answer.Code)) {
                              ClassificationsGivenUp(ServerTextForLog(answer.Message));
                              // At once, with the early warnings alone.
                              socket.Failed("asking again for the early warnings alone", {}, 0);
                              return;
                          }
                          if (answer.Ok && FClassifications.Granted(answer.Classifications))
                              ClassificationsGivenUp("the socket carries only the others");
                          if (!answer.Ok) {
                              const std::string text =
                                  TicketErrorText(answer.Code, ServerTextForLog(answer.Message));
                              // A key refused or without the contract waits as long as the
                              // back-off lets it, and the page says it was refused.
                              if (answer.Code == 401 || answer.Code == 402 || answer.Code == 403)
                                  FRefused = text;
                              socket.Failed("no ticket: " + ServerTextForLog(answer.Message), text,
                                            answer.RetryAfterSeconds > 0 ? answer.RetryAfterSeconds
                                                                         : -1);
                              return;
                          }
                          const auto url = EndpointUrl(answer.Url, endpoint);
                          if (!url) {
                              socket.Failed("the ticket's URL is no WebSocket URL on " + endpoint,
                                            "受信元が示した WebSocket の URL を使えません");
                              return;
                          }
                          socket.Open(*url, {DmdataProtocol});
                      });
}

TFeedEvent TFeedRoad::ReadDmdata(TRoadConnection& socket, const std::string& endpoint,
                                 const std::string& text) {
    TFeedEvent event = ReadDmdataMessage(text);
    if (event.Kind == TFeedEvent::feServerError) {
        const int code = ErrorCode(text);
        if (IsConnectionLimit(code))
            ConnectionLimit(socket, endpoint, code);
    }
    // What came on a socket is not fetched again after a gap.
    if (!event.DataId.empty())
        FCatchUp->SeenLive(event.DataId);
    return event;
}

bool TFeedRoad::ConnectionLimit(TRoadConnection& socket, const std::string& endpoint, int code) {
    const TDmdataSockets::TDecision decision = FSockets->Refused(endpoint, code);
    if (!decision.GiveUp)
        return false;
    socket.GiveUp("DM-D.S.S: " + decision.Line);
    FWasUp = Up();
    FChanged(*this);
    return true;
}

void TFeedRoad::ClassificationsGivenUp(const std::string& why) {
    std::string names;
    for (const std::string& classification : FClassifications.GivenUp())
        names += (names.empty() ? "" : ", ") + classification;
    Log("Connect", "DM-D.S.S refused " + names + " (" + why +
                       "): going on with the early warnings alone, not asking for it again "
                       "until the feed starts again");
    FNotice = FClassifications.Notice();
    FChanged(*this);
}

// ---- P2P地震情報 ----

TFeedEvent TFeedRoad::ReadP2PQuake(const std::string& text) {
    TP2PQuakeRead read = FP2PQuake.Read(text);
    for (const std::string& note : read.Notes)
        Log("P2PQuake", ServerTextForLog(note));
    // Only what the history lists (551, 552) marks where a catch-up starts.
    if (!read.Id.empty() && (read.Event.Kind == TFeedEvent::feQuakeInfo ||
                             read.Event.Kind == TFeedEvent::feTsunamiInfo))
        FLastItemId = read.Id;
    return std::move(read.Event);
}

void TFeedRoad::FetchHistory(bool catchUp) {
    // One request per connection: the service allows 60 a minute.
    if (FFetching)
        return;
    FFetching = true;
    const int limit = catchUp ? HistoryItems : 1;
    const std::string url = WithQuery(FSettings.P2pquakeHistoryUrl,
                                      "codes=551&codes=552&limit=" + std::to_string(limit));
    if (catchUp)
        Log("CatchUp", "P2P地震情報: reading the history since " +
                           (FLastItemId.empty() ? std::string("(none seen)") : FLastItemId));
    FFetch->Get(url, FSettings.CAFile, MaxP2PQuakeHistoryBytes,
                [this, catchUp](const THttpFetch::TAnswer& answer) {
                    FFetching = false;
                    if (!answer.Error.empty()) {
                        Log("CatchUp",
                            "P2P地震情報: the history refused: " + ServerTextForLog(answer.Error));
                        return;
                    }
                    if (catchUp) {
                        TakeHistory(answer.Body);
                        return;
                    }
                    // The first connection: where the next catch-up starts.
                    const TP2PQuakeHistory history = ReadP2PQuakeHistory(answer.Body, 1);
                    if (!history.Error.empty())
                        Log("CatchUp",
                            "P2P地震情報: the history refused: " + ServerTextForLog(history.Error));
                    else if (FLastItemId.empty() && !history.Items.empty())
                        FLastItemId = HistoryItemId(history.Items.front());
                });
}

void TFeedRoad::TakeHistory(const std::string& body) {
    const TP2PQuakeHistory history =
        ReadP2PQuakeHistory(body, static_cast<std::size_t>(HistoryItems));
    if (!history.Error.empty()) {
        Log("CatchUp", "P2P地震情報: the history refused: " + ServerTextForLog(history.Error));
        return;
    }
    if (FLastItemId.empty()) {
        // Nothing tells what is new: all of it is taken as seen.
        Log("CatchUp",
            "P2P地震情報: no item seen before the gap; the history's items count as seen");
        if (!history.Items.empty())
            FLastItemId = HistoryItemId(history.Items.front());
        return;
    }
    // Newest first: the items before the last one seen are what was missed.
    std::size_t missed = history.Items.size();
    for (std::size_t i = 0; i < history.Items.size(); ++i)
        if (HistoryItemId(history.Items[i]) == FLastItemId) {
            missed = i;
            break;
        }
    Log("CatchUp",
        "P2P地震情報: " + std::to_string(missed) + " items of the history are new" +
            (missed == history.Items.size()
                 ? " (the last item seen is not among them" +
                       (history.LeftOut > 0
                            ? ", and " + std::to_string(history.LeftOut) + " more were left out"
                            : std::string()) +
                       ")"
                 : std::string()));
    // Oldest first, through the same path as the socket's messages; what
    // the reader ignores (other codes) is passed over without a word.
    for (std::size_t i = missed; i-- > 0;) {
        FLastMessageMs = UnixNowMs();
        TFeedEvent event = ReadP2PQuake(history.Items[i]);
        if (event.Kind != TFeedEvent::feIgnored)
            FTake(std::move(event), FRoad);
    }
    FChanged(*this);
}

} // namespace tobrel
