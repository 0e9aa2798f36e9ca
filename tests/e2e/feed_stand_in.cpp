#include "feed_stand_in.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QThread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "jma/body_decoding.h"

namespace tobrel::test {

// Creates the process's single QCoreApplication on first call; argc and argv are static because Qt
// needs them to stay valid for the application's whole life.
void EnsureCoreApplication() {
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "feed_e2e_test";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
}

// The predicate is tested before any pumping, so a condition already true returns at once. Each
// round handles Qt events for up to 20 ms, then sleeps 5 ms. With a predicate that is always
// false, this waits the full timeout while the sockets keep working.
bool PumpUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

TFeedStandIn::TFeedStandIn(TOptions options)
    : FOptions(std::move(options)),
      FServer(QStringLiteral("feed stand-in"),
              FOptions.Tls ? QWebSocketServer::SecureMode : QWebSocketServer::NonSecureMode) {
    if (FOptions.Tls) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setLocalCertificateChain(
            QSslCertificate::fromPath(QString::fromStdString(FOptions.Files.CertFile)));
        QFile keyFile(QString::fromStdString(FOptions.Files.KeyFile));
        keyFile.open(QIODevice::ReadOnly);
        ssl.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem));
        ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        FServer.setSslConfiguration(ssl);
    }
    if (!FOptions.Subprotocol.empty())
        FServer.setSupportedSubprotocols({QString::fromStdString(FOptions.Subprotocol)});
    connect(&FServer, &QWebSocketServer::newConnection, this, &TFeedStandIn::NewConnection);
    // Port 0 lets the system pick a free port; Endpoint reads it back for the URLs.
    FServer.listen(QHostAddress::LocalHost, 0);

    if (FOptions.History) {
        FHistoryServer = std::make_unique<httplib::Server>();
        FHistoryServer->Get("/v2/history", [this](const httplib::Request& req,
                                                  httplib::Response& res) {
            std::lock_guard lock(FMutex);
            const auto query = req.target.find('?');
            // Records only the query string, or an empty string when there is none, so tests can
            // compare text such as codes=551&codes=552&limit=1.
            FHistoryQueries.push_back(query == std::string::npos ? "" : req.target.substr(query + 1));
            // A body set by SetHistoryBody is returned whole and ignores limit, which lets a test
            // serve thousands of items.
            if (!FHistoryBody.empty()) {
                res.set_content(FHistoryBody, "application/json");
                return;
            }
            // Without a limit parameter, at most 10 items are returned. With four items set and
            // limit=1, only the first one set is served.
            const std::size_t limit =
                req.has_param("limit") ? std::stoul(req.get_param_value("limit")) : 10;
            std::string body = "[";
            for (std::size_t i = 0; i < FHistory.size() && i < limit; ++i)
                body += (i ? "," : "") + FHistory[i];
            res.set_content(body + "]", "application/json");
        });
        // Binding happens before the listening thread starts, and the loop below waits until it
        // runs, so HistoryUrl works as soon as the constructor returns.
        FHistoryPort = FHistoryServer->bind_to_any_port("127.0.0.1");
        FHistoryThread = std::thread([this] { FHistoryServer->listen_after_bind(); });
        while (!FHistoryServer->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!FOptions.Ticket)
        return;
    FTicketServer = std::make_unique<httplib::SSLServer>(FOptions.Files.CertFile.c_str(),
                                                         FOptions.Files.KeyFile.c_str());
    FTicketServer->Post("/v2/socket", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(FMutex);
        // Requests are numbered from 1. The number names the ticket (T1, T2, ...), becomes the
        // socket id and is matched against RefuseTicket.
        const int number = ++FTicketRequests;
        // A wrong key is only recorded, not refused; the test checks TicketProblems afterwards.
        if (req.get_header_value("Authorization") != "Basic " + EncodeBase64(FOptions.ApiKey + ":"))
            FTicketProblems.push_back("wrong Authorization");
        // Parsing without exceptions turns a malformed body into a discarded value, which matches
        // neither accepted form and is recorded as a problem.
        const auto body = nlohmann::json::parse(req.body, nullptr, false);
        nlohmann::json expected{{"classifications", {"eew.forecast", "telegram.earthquake"}},
                                {"types",
                                 {"VXSE45", "VXSE51", "VXSE52", "VXSE53", "VTSE41", "VTSE51",
                                  "VTSE52", "VXSE62", "VYSE50", "VYSE51", "VYSE52"}},
                                {"test", "no"},
                                {"appName", "Tobrel"},
                                {"formatMode", "json"}};
        // Without the contract: the early warnings alone are what may follow.
        nlohmann::json warningsOnly = expected;
        warningsOnly["classifications"] = {"eew.forecast"};
        warningsOnly["types"] = {"VXSE45"};
        if (body != expected && !(FRefuseEarthquake && body == warningsOnly))
            FTicketProblems.push_back("unexpected body " + req.body);
        // A request whose number was passed to RefuseTicket gets that status and an error body,
        // before any contract check.
        for (const auto& [refused, status] : FRefusedTickets)
            if (refused == number) {
                res.status = status;
                res.set_content(R"({"responseId":"0","status":"error","error":)"
                                R"({"message":"Too many connections.","code":)" +
                                    std::to_string(status) + "}}",
                                "application/json");
                return;
            }
        // With RefuseEarthquake, the full request is answered 402 while the warnings-only request
        // falls through to a normal ticket.
        if (FRefuseEarthquake && body == expected) {
            res.status = 402;
            res.set_content(R"({"responseId":"0","status":"error","error":{"message":"No contract.","code":402}})",
                            "application/json");
            return;
        }
        // For the third request the answer carries ticket T3 and the socket URL with ?ticket=T3.
        const nlohmann::json answer{
            {"responseId", "0"},
            {"status", "ok"},
            {"ticket", "T" + std::to_string(number)},
            {"websocket",
             {{"id", number},
              {"url", WebSocketUrl() + "?ticket=T" + std::to_string(number)},
              {"protocol", {"dmdata.v2"}},
              {"expiration", 300}}}};
        res.set_content(answer.dump(), "application/json");
    });
    // The telegram list: what was published since the cursor (all without
    // one), newest first; its cursor counts the telegrams published.
    FTicketServer->Get("/v2/telegram", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(FMutex);
        const auto query = req.target.find('?');
        FListQueries.push_back(query == std::string::npos ? "" : req.target.substr(query + 1));
        if (req.get_header_value("Authorization") != "Basic " + EncodeBase64(FOptions.ApiKey + ":"))
            FTicketProblems.push_back("the list without the key");
        // The cursor's leading letter is dropped. With seven telegrams published and cursor c5,
        // indices 6 and 5 are returned and the next cursor is c7.
        std::size_t since = 0;
        if (req.has_param("cursorToken"))
            since = std::stoul(req.get_param_value("cursorToken").substr(1));
        nlohmann::json items = nlohmann::json::array();
        for (std::size_t i = FTelegrams.size(); i-- > since;)
            items.push_back(FTelegrams[i].Item);
        const nlohmann::json answer{{"responseId", "0"},
                                    {"status", "ok"},
                                    {"items", items},
                                    {"nextPooling", "c" + std::to_string(FTelegrams.size())},
                                    {"nextPoolingInterval", 1000}};
        res.set_content(answer.dump(), "application/json");
    });
    FTicketServer->Get(R"(/v1/([0-9a-f]+))", [this](const httplib::Request& req,
                                                    httplib::Response& res) {
        std::lock_guard lock(FMutex);
        // The captured group is the hex id; an id not published gets 404 below.
        const std::string id = req.matches[1];
        FBodiesFetched.push_back(id);
        if (req.get_header_value("Authorization") != "Basic " + EncodeBase64(FOptions.ApiKey + ":"))
            FTicketProblems.push_back("a body without the key");
        for (const TTelegram& telegram : FTelegrams)
            if (telegram.Item["id"] == id) {
                res.set_content(telegram.Body, "application/octet-stream");
                return;
            }
        res.status = 404;
    });
    FTicketPort = FTicketServer->bind_to_any_port("127.0.0.1");
    FTicketThread = std::thread([this] { FTicketServer->listen_after_bind(); });
    while (!FTicketServer->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The HTTP servers are stopped and their threads joined before members go away, since their
// handlers use this object.
TFeedStandIn::~TFeedStandIn() {
    if (FHistoryServer) {
        FHistoryServer->stop();
        FHistoryThread.join();
    }
    if (FTicketServer) {
        FTicketServer->stop();
        FTicketThread.join();
    }
    if (FClient)
        FClient->abort();
    FServer.close();
}

std::string TFeedStandIn::WebSocketUrl() const {
    return std::string(FOptions.Tls ? "wss" : "ws") + "://" + Endpoint() +
           (FOptions.Ticket    ? "/v2/websocket"
            : FOptions.History ? "/v2/ws"
                               : "/jma_eew");
}

std::string TFeedStandIn::Endpoint() const {
    // While cut, the server is not listening, so the saved port is reported and the URL stays the
    // same for the feed's reconnection.
    return "127.0.0.1:" + std::to_string(FServer.isListening() ? FServer.serverPort() : FCutPort);
}

void TFeedStandIn::RefuseTicket(int number, int status) {
    std::lock_guard lock(FMutex);
    FRefusedTickets.emplace_back(number, status);
}

void TFeedStandIn::Publish(const std::string& dataMessage) {
    const auto message = nlohmann::json::parse(dataMessage);
    const std::string id = message["id"];
    nlohmann::json item{
        {"id", id},
        {"classification", message["classification"]},
        {"head",
         {{"type", message["head"]["type"]}, {"time", message["head"]["time"]}, {"test", false}}},
        {"receivedTime", message["passing"].back()["time"]},
        {"format", message["format"]},
        {"url", "https://127.0.0.1:" + std::to_string(FTicketPort) + "/v1/" + id}};
    std::lock_guard lock(FMutex);
    FTelegrams.push_back(
        {std::move(item), DecodeBase64(message["body"].get<std::string>()).value()});
}

std::vector<std::string> TFeedStandIn::ListQueries() const {
    std::lock_guard lock(FMutex);
    return FListQueries;
}

std::vector<std::string> TFeedStandIn::BodiesFetched() const {
    std::lock_guard lock(FMutex);
    return FBodiesFetched;
}

std::string TFeedStandIn::HistoryUrl() const {
    return "http://127.0.0.1:" + std::to_string(FHistoryPort) + "/v2/history";
}

void TFeedStandIn::SetHistory(std::vector<std::string> items) {
    std::lock_guard lock(FMutex);
    FHistory = std::move(items);
}

void TFeedStandIn::SetHistoryBody(std::string body) {
    std::lock_guard lock(FMutex);
    FHistoryBody = std::move(body);
}

std::vector<std::string> TFeedStandIn::HistoryQueries() const {
    std::lock_guard lock(FMutex);
    return FHistoryQueries;
}

// Setting an answer for a text already set replaces it, so each text has at most one answer.
void TFeedStandIn::AnswerWith(const std::string& text, const std::string& answer) {
    for (auto& [asked, given] : FAnswers)
        if (asked == text) {
            given = answer;
            return;
        }
    FAnswers.emplace_back(text, answer);
}

std::string TFeedStandIn::TicketUrl() const {
    return "https://127.0.0.1:" + std::to_string(FTicketPort) + "/v2/socket";
}

void TFeedStandIn::RefuseEarthquake() {
    std::lock_guard lock(FMutex);
    FRefuseEarthquake = true;
}

int TFeedStandIn::TicketRequests() const {
    std::lock_guard lock(FMutex);
    return FTicketRequests;
}

std::vector<std::string> TFeedStandIn::TicketProblems() const {
    std::lock_guard lock(FMutex);
    return FTicketProblems;
}

void TFeedStandIn::NewConnection() {
    QWebSocket* client = FServer.nextPendingConnection();
    if (!client)
        return;
    // A new connection replaces the current client, and the older one is aborted. FConnections
    // counts every accepted connection, so a count of 2 means one reconnection.
    if (FClient)
        FClient->abort();
    FClient = client;
    ++FConnections;
    FSubprotocol = client->subprotocol().toStdString();
    FPath = client->requestUrl().toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).toStdString();
    // Every received text is kept in order; when it equals a set text, the answer goes to the
    // current client, as a query_jmaeqlist request gets the list.
    connect(client, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        FReceived.push_back(text.toStdString());
        for (const auto& [asked, answer] : FAnswers)
            if (asked == FReceived.back())
                Send(answer);
    });
    connect(client, &QWebSocket::disconnected, client, &QObject::deleteLater);
}

bool TFeedStandIn::WaitForConnections(int count, std::chrono::milliseconds timeout) {
    // Also needs a current client, so a count reached by a connection that has since gone away
    // does not count.
    return PumpUntil([&] { return FConnections >= count && FClient; }, timeout);
}

// Without a client the text is silently dropped.
void TFeedStandIn::Send(const std::string& text) {
    if (FClient)
        FClient->sendTextMessage(QString::fromStdString(text));
}

// Abort skips the close handshake but leaves the server listening, so the feed can connect again
// at once.
void TFeedStandIn::DropConnection() {
    if (FClient)
        FClient->abort();
}

// Unlike DropConnection, this closes with the given WebSocket close code and reason.
void TFeedStandIn::CloseWith(int code, const std::string& reason) {
    if (FClient)
        FClient->close(static_cast<QWebSocketProtocol::CloseCode>(code),
                       QString::fromStdString(reason));
}

void TFeedStandIn::Cut() {
    // The port is saved before closing, so Restore can listen on the same one and Endpoint keeps
    // reporting it.
    FCutPort = FServer.serverPort();
    FServer.close();
    DropConnection();
}

bool TFeedStandIn::Restore() {
    // Returns false when the saved port cannot be bound again.
    return FServer.listen(QHostAddress::LocalHost, FCutPort);
}

} // namespace tobrel::test
