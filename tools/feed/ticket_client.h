#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QObject>

class QNetworkAccessManager;

namespace tobrel {

struct TTicketAnswer;

// Asks the DM-D.S.S socket API for a WebSocket ticket (one POST, answered
// asynchronously on the program's event loop).
class TTicketClient : public QObject {
    Q_OBJECT
  public:
    using TDone = std::function<void(const TTicketAnswer& answer)>;

    explicit TTicketClient(QObject* parent = nullptr);
    void Request(const std::string& apiUrl, const std::string& apiKey,
                 const std::vector<std::string>& classifications, bool test,
                 const std::string& caFile, TDone done);

  private:
    QNetworkAccessManager* FManager;
};

} // namespace tobrel
