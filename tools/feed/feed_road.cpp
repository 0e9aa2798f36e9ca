#include "feed_road.h"

#include <algorithm>
#include <utility>

#include "common/jst_time.h"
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
        TRoadConnection& socket = add("DM-D.S.S", 0);
        Wire(
            socket, [this, &socket] { BeginDmdata(socket); },
            [](const std::string& text) { return ReadDmdataMessage(text); }, {});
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
                     std::function<void()> connected) {
    TRoadConnection* socket = &connection;
    connection.SetEvents({std::move(begin),
                          [this, socket, connected] { SocketUp(*socket, connected); },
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
                          [this](const std::string& errorText, int) { SocketDown(errorText); }});
}

void TFeedRoad::SocketUp(TRoadConnection& connection, const std::function<void()>& connected) {
    const bool gap = FEverUp && !FWasUp;
    const bool first = !FEverUp;
    FEverUp = true;
    FWasUp = true;
    FError.clear();
    FRefused.clear();
    FChanged(*this);
    if (connected)
        connected();
    static_cast<void>(connection);
    if (FRoad == TFeedSettings::fsP2pquake && (gap || first))
        FetchHistory(gap);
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
    return FNotice;
}

// ---- DM-D.S.S ----

void TFeedRoad::BeginDmdata(TRoadConnection& socket) {
    Log("Connect", "asking " + UrlForLog(FSettings.ApiUrl) + " for a WebSocket ticket");
    FTickets->Request(FSettings.ApiUrl, FSettings.ApiKey, FClassifications.ToAsk(), FTest,
                      FSettings.CAFile, [this, &socket](const TTicketAnswer& answer) {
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
                          socket.Open(answer.Url, {DmdataProtocol});
                      });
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
                    std::string error;
                    const auto newest = history.Items.empty()
                                            ? std::nullopt
                                            : ParseJson(history.Items.front(), error);
                    if (!history.Error.empty())
                        Log("CatchUp",
                            "P2P地震情報: the history refused: " + ServerTextForLog(history.Error));
                    else if (FLastItemId.empty() && newest)
                        FLastItemId = TextMember(*newest, "id").value_or("");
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
        if (!history.Items.empty()) {
            std::string error;
            if (const auto newest = ParseJson(history.Items.front(), error))
                FLastItemId = TextMember(*newest, "id").value_or("");
        }
        return;
    }
    // Newest first: the items before the last one seen are what was missed.
    std::size_t missed = history.Items.size();
    for (std::size_t i = 0; i < history.Items.size(); ++i) {
        std::string error;
        const auto item = ParseJson(history.Items[i], error);
        if (item && !FLastItemId.empty() && TextMember(*item, "id") == FLastItemId) {
            missed = i;
            break;
        }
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
