#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QTimer>

#include "feed/connection_rules.h"
#include "feed_socket.h"

namespace tobrel {

// One WebSocket of a road, kept up by the feed's rules: the next try after
// 1 s, doubling up to 60 s (TReconnectBackoff), and a connection on which
// nothing arrived for 150 s, or whose handshake took 20 s, given up
// (TLiveness). How it is opened is the road's: when a try is due, Begin is
// called, and the road calls Open (at once or after a ticket) or Failed.
// A road may keep several of these.
class TRoadConnection : public QObject {
    Q_OBJECT
  public:
    using TLog = std::function<void(const std::string& label, const std::string& text)>;
    // csGivenUp: the road keeps this connection no more (GiveUp).
    enum TState { csIdle, csBeginning, csOpening, csConnected, csWaiting, csGivenUp };
    struct TEvents {
        std::function<void()> Begin;     // a try is due: call Open or Failed
        std::function<void()> Connected; // the socket is up
        std::function<void(const std::string& text)> Text;
        // The socket went down or a try failed; a retry follows in seconds.
        // errorText is for the page, in Japanese.
        std::function<void(const std::string& errorText, int seconds)> Down;
        // The server closed the socket with closeCode (not 0). True: the
        // road gave the connection up (GiveUp), no retry follows.
        std::function<bool(int closeCode)> Closed;
    };

    // name is for the log ("Wolfx", "the earthquake list"); pingAfterMs > 0:
    // a connection quiet for that long is asked for a pong, which counts as
    // something arrived (for a server that sends no heartbeat of its own).
    TRoadConnection(std::string name, std::unique_ptr<TFeedSocket> socket, std::string caFile,
                    TLog log, long long pingAfterMs = 0, QObject* parent = nullptr);
    ~TRoadConnection() override;

    void SetEvents(TEvents events) { FEvents = std::move(events); }
    // The first try, now.
    void Start();
    // From Begin: opens url. A URL the feed does not open fails the try.
    void Open(const std::string& url, const std::vector<std::string>& protocols);
    // From Begin: the try failed before a socket was opened; the next in
    // seconds (the back-off's wait when negative).
    void Failed(const std::string& logText, const std::string& errorText, int seconds = -1);
    void SendText(const std::string& text);
    // Ends the connection; the reason is what the page shows. A retry follows.
    void Close(const std::string& logText, const std::string& errorText);
    // Ends the connection for good, whatever its state: no retry follows,
    // and Down is not called.
    void GiveUp(const std::string& logText);
    // A data message arrived: the back-off starts again at 1 s.
    void DataArrived() { FBackoff.DataArrived(); }

    TState State() const { return FState; }
    bool Up() const { return FState == csConnected; }
    // When the next try begins (UTC ms); 0 unless csWaiting.
    long long RetryAtMs() const { return FState == csWaiting ? FRetryAtMs : 0; }
    const std::string& Name() const { return FName; }

  private:
    void Connect();
    void Connected();
    void Disconnected(const std::string& reason, int closeCode);
    void ScheduleRetry(const std::string& errorText, int seconds);
    void CheckAlive();
    void ArmAlive();
    long long SteadyMs() const;

    std::string FName;
    std::unique_ptr<TFeedSocket> FSocket;
    std::string FCaFile;
    TLog FLog;
    long long FPingAfterMs;
    TEvents FEvents;
    TReconnectBackoff FBackoff;
    TLiveness FLiveness;
    QTimer FReconnectTimer;
    QTimer FAliveTimer;
    TState FState = csIdle;
    long long FRetryAtMs = 0;
    long long FLastPingMs = -1;
    std::string FUrlForLog;
    // Why this program closed the connection itself (for the page).
    std::string FClosedBecause;
};

} // namespace tobrel
