/*
 * Connects the log page's Button22 and a one-shot, ten-second Timer2 to configuration requests
 * through the Twitter client given by SetTwitterBot. Both paths ask the client only when it is
 * present and authorised. The button path runs inside RunLogged. The timer path catches every
 * exception itself.
 */
#include "options/configuration_requests.h"

#include <QPushButton>
#include <QTimer>

#include "common/text_encoding.h"
#include "options/handler_guard.h"
#include "options/log_page.h"
#include "twitter/twitter_bot.h"

namespace tobrel {

TConfigurationRequests::TConfigurationRequests(TLogPage& logPage, QObject* parent)
    : QObject(parent), FLogPage(logPage) {
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(10000);
    connect(Timer2, &QTimer::timeout, this, &TConfigurationRequests::Timer2Timer);
    connect(FLogPage.Button22(), &QPushButton::clicked, this,
            &TConfigurationRequests::Button22Click);
}

void TConfigurationRequests::Start() {
    Timer2->start();
}

void TConfigurationRequests::Button22Click() {
    RunLogged("TOptionsForm.Button22Click", [this] {
        if (!FTwitterBot || FTwitterBot->OAuthStep() != osAuthorized)
            return;
        FLogPage.AppendLine("");
        FLogPage.AppendLine("-------- Configuration --------");
        // The client's report lands between the heading and the text.
        const std::string configuration = FTwitterBot->GetConfiguration();
        FLogPage.AppendLine(configuration);
        FLogPage.AppendLine("");
    });
}

void TConfigurationRequests::Timer2Timer() {
    // Timer2 stops at its first tick, so each Start gives exactly one request.
    Timer2->stop();
    try {
        if (FTwitterBot && FTwitterBot->OAuthStep() == osAuthorized) {
            FLogPage.SetSSLFirstCheck(true);
            const std::string configuration = FTwitterBot->GetConfiguration();
            if (Utf16Length(configuration) > 100)
                FLogPage.AppendLine(configuration);
        }
    } catch (...) {
        // A failed first check leaves no trace.
    }
    // This runs after the try block, so SSLFirstCheck returns to false whether the request
    // succeeded, was skipped for want of an authorised client, or threw.
    FLogPage.SetSSLFirstCheck(false);
}

} // namespace tobrel
