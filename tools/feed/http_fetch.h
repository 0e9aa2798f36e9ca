#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include <QObject>

class QNetworkAccessManager;

namespace tobrel {

// One HTTP GET of a source's catch-up (P2P地震情報's history, DM-D.S.S's
// telegram list and bodies), answered on the program's event loop: at most
// 20 s, no redirect (a key goes to the URL given, never to another host),
// and an answer longer than maxBytes is cut off and refused, so memory stays
// bounded.
class THttpFetch : public QObject {
    Q_OBJECT
  public:
    struct TAnswer {
        int Status = 0;    // the HTTP status; 0: no answer
        std::string Body;  // empty unless Error is
        std::string Error; // why there is no usable answer, for the log; empty: none
    };
    using TDone = std::function<void(const TAnswer& answer)>;

    explicit THttpFetch(QObject* parent = nullptr);
    // authorization, when not empty, is sent as the Authorization header.
    void Get(const std::string& url, const std::string& caFile, std::size_t maxBytes, TDone done,
             const std::string& authorization = {});

  private:
    QNetworkAccessManager* FManager;
};

} // namespace tobrel
