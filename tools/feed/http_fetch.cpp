#include "http_fetch.h"

#include <memory>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

#include "qt_feed_socket.h"

namespace tobrel {

namespace {
constexpr int TimeoutMs = 20000;
} // namespace

THttpFetch::THttpFetch(QObject* parent)
    : QObject(parent), FManager(new QNetworkAccessManager(this)) {}

void THttpFetch::Get(const std::string& url, const std::string& caFile, std::size_t maxBytes,
                     TDone done, const std::string& authorization) {
    QSslConfiguration ssl;
    std::string error;
    if (!FeedSslConfiguration(caFile, ssl, error)) {
        done({0, {}, error});
        return;
    }
    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    request.setSslConfiguration(ssl);
    request.setTransferTimeout(TimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Accept", "application/json");
    if (!authorization.empty())
        request.setRawHeader("Authorization", QByteArray::fromStdString(authorization));
    QNetworkReply* reply = FManager->get(request);
    // Read as it comes, so that an endless answer is cut off at the bound.
    auto body = std::make_shared<QByteArray>();
    auto tooLong = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::readyRead, this, [reply, body, tooLong, maxBytes] {
        if (*tooLong)
            return;
        body->append(reply->readAll());
        if (static_cast<std::size_t>(body->size()) > maxBytes) {
            *tooLong = true;
            body->clear();
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [reply, body, tooLong, maxBytes, done] {
        reply->deleteLater();
        TAnswer answer;
        answer.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (*tooLong) {
            answer.Error = "the answer is longer than " + std::to_string(maxBytes) + " bytes";
        } else if (answer.Status == 0) {
            answer.Error = "no answer: " + reply->errorString().toStdString();
        } else if (answer.Status != 200) {
            answer.Error = "HTTP status " + std::to_string(answer.Status);
        } else {
            body->append(reply->readAll());
            if (static_cast<std::size_t>(body->size()) > maxBytes)
                answer.Error = "the answer is longer than " + std::to_string(maxBytes) + " bytes";
            else
                answer.Body = body->toStdString();
        }
        done(answer);
    });
}

} // namespace tobrel
