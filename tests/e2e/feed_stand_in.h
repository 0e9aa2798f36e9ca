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

#include "test_certificate.h"

namespace httplib {
class SSLServer;
}

namespace tobrel::test {

// Makes the test program's QCoreApplication once (the stand-ins need one).
void EnsureCoreApplication();

// Runs the Qt event loop until predicate holds or timeout passes.
bool PumpUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout);

// A local stand-in for a feed source on 127.0.0.1: a WebSocket server, plain
// or with TLS, and for DM-D.S.S the socket API's ticket endpoint (HTTPS).
class TFeedStandIn : public QObject {
    Q_OBJECT
  public:
    struct TOptions {
        bool Tls = false;
        bool Ticket = false;     // serve the DM-D.S.S ticket endpoint
        std::string ApiKey;      // the key the endpoint expects
        std::string Subprotocol; // offered by the WebSocket server
        TCertificateFiles Files; // for TLS
    };

    explicit TFeedStandIn(TOptions options);
    ~TFeedStandIn() override;

    std::string WebSocketUrl() const; // ws(s)://127.0.0.1:<port>/...
    std::string TicketUrl() const;    // https://127.0.0.1:<port>/v2/socket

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

  private:
    void NewConnection();

    TOptions FOptions;
    QWebSocketServer FServer;
    QPointer<QWebSocket> FClient;
    int FConnections = 0;
    std::string FSubprotocol;
    std::string FPath;
    std::vector<std::string> FReceived;

    std::unique_ptr<httplib::SSLServer> FTicketServer;
    std::thread FTicketThread;
    int FTicketPort = 0;
    mutable std::mutex FMutex;
    int FTicketRequests = 0;
    bool FRefuseEarthquake = false;
    std::vector<std::string> FTicketProblems;
};

} // namespace tobrel::test
