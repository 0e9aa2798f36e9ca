/*
 * Posts one JSON request for a ticket through a network manager owned by the client, then hands
 * the parsed answer to the caller's callback. When the SSL setup fails, Request calls done at once
 * and sends nothing. Otherwise done runs later, when the reply finishes on the event loop.
 */
#include "ticket_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

#include "feed/dmdata_ticket.h"
#include "qt_feed_socket.h"

namespace tobrel {

namespace {
constexpr int TimeoutMs = 20000;
// The reply is read up to 1 MiB; anything beyond that never reaches ReadTicketAnswer.
constexpr qint64 MaxAnswerBytes = 1024 * 1024;
} // namespace

TTicketClient::TTicketClient(QObject* parent)
    : QObject(parent), FManager(new QNetworkAccessManager(this)) {}

void TTicketClient::Request(const std::string& apiUrl, const std::string& apiKey,
                            const std::vector<std::string>& classifications, bool test,
                            const std::string& caFile, TDone done) {
    QNetworkRequest request(QUrl(QString::fromStdString(apiUrl)));
    QSslConfiguration ssl;
    std::string error;
    if (!FeedSslConfiguration(caFile, ssl, error)) {
        TTicketAnswer answer;
        answer.Message = error;
        done(answer);
        return;
    }
    request.setSslConfiguration(ssl);
    request.setTransferTimeout(TimeoutMs);
    // The key goes to the URL that was set, never to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Authorization", QByteArray::fromStdString(BasicAuthorization(apiKey)));
    const QByteArray body = QByteArray::fromStdString(MakeTicketRequestBody(classifications, test));
    QNetworkReply* reply = FManager->post(request, body);
    // The lambda holds its own copy of done, so the callback stays usable after Request returns.
    // deleteLater frees the reply only once control is back in the event loop, so reading it below
    // is still valid.
    connect(reply, &QNetworkReply::finished, this, [reply, done] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray bytes = reply->read(MaxAnswerBytes);
        TTicketAnswer answer = ReadTicketAnswer(status, bytes.toStdString());
        // An invalid status attribute converts to 0, meaning no HTTP answer arrived, so the
        // reply's own error text replaces the parsed message.
        if (!answer.Ok && status == 0)
            answer.Message = "no answer from the socket API: " + reply->errorString().toStdString();
        done(answer);
    });
}

} // namespace tobrel
