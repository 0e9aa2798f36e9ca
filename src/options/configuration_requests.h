#pragma once

// The service-configuration requests: the "Configuration" button of the "ログ"
// page (Button22) and Timer2, the silent first request ten seconds after the
// window's creation, which doubles as a first check of the TLS connection.
// Needs the log page (its Button22 is connected here, its SSLFirstCheck is set
// while Timer2's request runs) and the Twitter client once it exists
// (SetTwitterBot). The program calls Start as the last step of the window's
// creation.

#include <QObject>

class QTimer;

namespace tobrel {

class TLogPage;
class TTwitterBot;

class TConfigurationRequests : public QObject {
public:
    explicit TConfigurationRequests(TLogPage& logPage, QObject* parent = nullptr);

    void SetTwitterBot(TTwitterBot* bot) { FTwitterBot = bot; }
    // Starts Timer2; it fires once.
    void Start();

    QTimer* Timer2;

    // Heading, the configuration text and blank lines into the log, when the
    // client is authorised.
    void Button22Click();
    // The one tick of Timer2: the configuration text into the log when it is
    // longer than 100 characters; the client's reports are dropped meanwhile
    // and every failure is ignored.
    void Timer2Timer();

private:
    TLogPage& FLogPage;
    TTwitterBot* FTwitterBot = nullptr;
};

} // namespace tobrel
