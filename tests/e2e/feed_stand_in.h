#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <nlohmann/json.hpp>

#include "test_certificate.h"

namespace httplib {
class Server;
class SSLServer;
} // namespace httplib

namespace tobrel::test {

// Makes the test program's QCoreApplication once (the stand-ins need one).
void EnsureCoreApplication();

// Runs the Qt event loop until predicate holds or timeout passes.
bool PumpUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout);

// A local stand-in for a feed source on 127.0.0.1: a WebSocket server, plain
// or with TLS, and for DM-D.S.S the socket API's ticket endpoint, its
// telegram list and the listed bodies (HTTPS). A second DM-D.S.S endpoint is
// a stand-in without the ticket that offers the same subprotocol: the feed
// opens the ticket's URL on its Endpoint().
class TFeedStandIn : public QObject {
    Q_OBJECT
  public:
    struct TOptions {
        bool Tls = false;
        bool Ticket = false;     // serve the DM-D.S.S ticket endpoint
        std::string ApiKey;      // the key the endpoint expects
        std::string Subprotocol; // offered by the WebSocket server
        TCertificateFiles Files; // for TLS
        // P2P地震情報: the WebSocket at /v2/ws and its history (plain HTTP)
        // at /v2/history.
        bool History = false;
    };

    explicit TFeedStandIn(TOptions options);
    ~TFeedStandIn() override;

    std::string WebSocketUrl() const; // ws(s)://127.0.0.1:<port>/...
    std::string TicketUrl() const;    // https://127.0.0.1:<port>/v2/socket
    std::string HistoryUrl() const;   // http://127.0.0.1:<port>/v2/history
    // The WebSocket server as [DMData] Endpoints names it: 127.0.0.1:<port>.
    std::string Endpoint() const;

    // The ticket request of this number (1: the first) is refused with the
    // HTTP status (409: the contract allows no more connections).
    void RefuseTicket(int number, int status);
    // DM-D.S.S publishes the telegram of a recorded data message: the
    // telegram list names it from now on, its body at /v1/<id>.
    void Publish(const std::string& dataMessage);
    // The query of each telegram list request, and the ids of the bodies
    // fetched, as they came.
    std::vector<std::string> ListQueries() const;
    std::vector<std::string> BodiesFetched() const;

    // The history's items, newest first; an answer gives the first limit.
    void SetHistory(std::vector<std::string> items);
    // Answers the history with body as it is (for bad answers).
    void SetHistoryBody(std::string body);
    // The query of each history request so far ("codes=551&codes=552&limit=1").
    std::vector<std::string> HistoryQueries() const;
    // Whenever the client sends text, answer is sent back (the last one
    // given for that text).
    void AnswerWith(const std::string& text, const std::string& answer);

    // From now on the ticket endpoint refuses telegram.earthquake (402, no
    // contract) and takes the early warnings alone.
    void RefuseEarthquake();
    // Ticket requests so far, and what was wrong with any of them.
    int TicketRequests() const;
    std::vector<std::string> TicketProblems() const;

    int Connections() const { return FConnections; }
    std::string LastSubprotocol() const { return FSubprotocol; }
    std::string LastPath() const { return FPath; }
    bool WaitForConnections(int count, std::chrono::milliseconds timeout);

    // To the connected client; its texts as they came.
    void Send(const std::string& text);
    std::vector<std::string> Received() const { return FReceived; }
    // Ends the current connection without a close handshake.
    void DropConnection();
    // Closes the current connection with the close code and reason.
    void CloseWith(int code, const std::string& reason);
    // The WebSocket server is gone (the connection dropped, every new one
    // refused) until Restore listens on the same port again; the HTTP
    // endpoints stay.
    void Cut();
    bool Restore();

  private:
    void NewConnection();

    TOptions FOptions;
    QWebSocketServer FServer;
    QPointer<QWebSocket> FClient;
    int FConnections = 0;
    quint16 FCutPort = 0;
    std::string FSubprotocol;
    std::string FPath;
    std::vector<std::string> FReceived;

    std::vector<std::pair<std::string, std::string>> FAnswers;
    std::unique_ptr<httplib::Server> FHistoryServer;
    std::thread FHistoryThread;
    int FHistoryPort = 0;
    std::vector<std::string> FHistory;
    std::string FHistoryBody;
    std::vector<std::string> FHistoryQueries;

    std::unique_ptr<httplib::SSLServer> FTicketServer;
    std::thread FTicketThread;
    int FTicketPort = 0;
    mutable std::mutex FMutex;
    int FTicketRequests = 0;
    bool FRefuseEarthquake = false;
    std::vector<std::pair<int, int>> FRefusedTickets; // number, status
    struct TTelegram {
        nlohmann::json Item; // as the list gives it
        std::string Body;
    };
    std::vector<TTelegram> FTelegrams; // as published
    std::vector<std::string> FListQueries;
    std::vector<std::string> FBodiesFetched;
    std::vector<std::string> FTicketProblems;
};

} // namespace tobrel::test
