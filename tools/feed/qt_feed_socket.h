#pragma once

#include <QObject>
#include <QSslConfiguration>
#include <QWebSocket>

#include "feed_socket.h"

namespace tobrel {

// TFeedSocket on Qt WebSockets.
class TQtFeedSocket : public QObject, public TFeedSocket {
    Q_OBJECT
  public:
    explicit TQtFeedSocket(QObject* parent = nullptr);
    ~TQtFeedSocket() override;

    void SetHandlers(THandlers handlers) override { FHandlers = std::move(handlers); }
    void Open(const std::string& url, const std::vector<std::string>& protocols,
              const std::string& caFile) override;
    void SendText(const std::string& text) override;
    void Ping() override;
    void Close() override;

  private:
    // byServer: the connection ended as the server had it (its close code counts).
    void SocketDisconnected(bool byServer);

    QWebSocket FSocket;
    THandlers FHandlers;
    bool FOpen = false;
};

// The TLS settings both connections use: the system store, or only the
// certificates in caFile. False with the reason when caFile holds none.
bool FeedSslConfiguration(const std::string& caFile, QSslConfiguration& configuration,
                          std::string& error);

} // namespace tobrel
