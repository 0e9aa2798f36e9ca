#include "qt_feed_socket.h"

#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>
#include <QWebSocketHandshakeOptions>

namespace tobrel {

namespace {
// Larger messages are refused by the socket itself.
constexpr qint64 MaxMessageBytes = 4 * 1024 * 1024;
} // namespace

bool FeedSslConfiguration(const std::string& caFile, QSslConfiguration& configuration,
                          std::string& error) {
    configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    if (caFile.empty())
        return true;
    const QList<QSslCertificate> certificates =
        QSslCertificate::fromPath(QString::fromStdString(caFile), QSsl::Pem);
    if (certificates.isEmpty()) {
        error = "CAFile " + caFile + " holds no certificate";
        return false;
    }
    configuration.setCaCertificates(certificates);
    return true;
}

TQtFeedSocket::TQtFeedSocket(QObject* parent) : QObject(parent) {
    FSocket.setMaxAllowedIncomingMessageSize(MaxMessageBytes);
    FSocket.setMaxAllowedIncomingFrameSize(MaxMessageBytes);
    connect(&FSocket, &QWebSocket::connected, this, [this] {
        if (FHandlers.Connected)
            FHandlers.Connected();
    });
    connect(&FSocket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        if (FHandlers.TextReceived)
            FHandlers.TextReceived(text.toStdString());
    });
    connect(&FSocket, &QWebSocket::pong, this, [this] {
        if (FHandlers.Pong)
            FHandlers.Pong();
    });
    connect(&FSocket, &QWebSocket::disconnected, this, [this] { SocketDisconnected(true); });
    // A connection that fails before it is made ends with an error only.
    connect(&FSocket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] {
        if (FSocket.state() == QAbstractSocket::UnconnectedState)
            SocketDisconnected(false);
    });
}

TQtFeedSocket::~TQtFeedSocket() {
    FOpen = false;
    FHandlers = {};
}

void TQtFeedSocket::SocketDisconnected(bool byServer) {
    if (!FOpen)
        return;
    FOpen = false;
    QString reason = FSocket.closeReason();
    if (FSocket.error() != QAbstractSocket::UnknownSocketError)
        reason = FSocket.errorString();
    if (reason.isEmpty())
        reason = QStringLiteral("closed (code %1)").arg(static_cast<int>(FSocket.closeCode()));
    // The normal close (1000), or an end the server did not close, tells
    // nothing more.
    const int code = byServer ? static_cast<int>(FSocket.closeCode()) : 0;
    if (FHandlers.Disconnected)
        FHandlers.Disconnected(reason.toStdString(), code == 1000 ? 0 : code);
}

void TQtFeedSocket::Open(const std::string& url, const std::vector<std::string>& protocols,
                         const std::string& caFile) {
    QSslConfiguration ssl;
    std::string error;
    if (!FeedSslConfiguration(caFile, ssl, error)) {
        if (FHandlers.Disconnected)
            FHandlers.Disconnected(error, 0);
        return;
    }
    FSocket.setSslConfiguration(ssl);
    QWebSocketHandshakeOptions options;
    QStringList list;
    for (const std::string& protocol : protocols)
        list << QString::fromStdString(protocol);
    options.setSubprotocols(list);
    FOpen = true;
    FSocket.open(QNetworkRequest(QUrl(QString::fromStdString(url))), options);
}

void TQtFeedSocket::SendText(const std::string& text) {
    FSocket.sendTextMessage(QString::fromStdString(text));
}

void TQtFeedSocket::Ping() {
    if (FSocket.state() == QAbstractSocket::ConnectedState)
        FSocket.ping();
}

void TQtFeedSocket::Close() {
    if (FSocket.state() == QAbstractSocket::UnconnectedState) {
        SocketDisconnected(false);
        return;
    }
    FSocket.abort();
    SocketDisconnected(false);
}

} // namespace tobrel
