#pragma once

#include <functional>

#include <QObject>

class QSocketNotifier;

namespace tobrel {

// Turns SIGTERM, SIGINT and SIGHUP into a call on the GUI thread, so that a
// logout or a kill ends the program the normal way and the settings reach
// the file.
class TTerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TTerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    // onHangup: SIGHUP does that instead of ending the program (a program
    // without a session takes its settings anew).
    TTerminationSignals(std::function<void()> onSignal, std::function<void()> onHangup,
                        QObject* parent = nullptr);
    ~TTerminationSignals() override;

private:
    void Activated();

    std::function<void()> FOnSignal;
    std::function<void()> FOnHangup;
    QSocketNotifier* FNotifier = nullptr;
};

} // namespace tobrel
