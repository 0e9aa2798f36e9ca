#include "road_connection.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "common/jst_time.h"
#include "feed/dmdata_ticket.h"
#include "feed/feed_status.h"
#include "jma/server_text.h"

namespace tobrel {

TRoadConnection::TRoadConnection(std::string name, std::unique_ptr<TFeedSocket> socket,
                                 std::string caFile, TLog log, long long pingAfterMs,
                                 QObject* parent)
    : QObject(parent), FName(std::move(name)), FSocket(std::move(socket)),
      FCaFile(std::move(caFile)), FLog(std::move(log)), FPingAfterMs(pingAfterMs) {
    FReconnectTimer.setSingleShot(true);
    connect(&FReconnectTimer, &QTimer::timeout, this, &TRoadConnection::Connect);
    FAliveTimer.setSingleShot(true);
    connect(&FAliveTimer, &QTimer::timeout, this, &TRoadConnection::CheckAlive);
    FSocket->SetHandlers(
        {[this] { Connected(); },
         [this](const std::string& text) {
             FLiveness.Touch(SteadyMs());
             if (FEvents.Text)
                 FEvents.Text(text);
         },
         [this](const std::string& reason, int closeCode) { Disconnected(reason, closeCode); },
         [this] { FLiveness.Touch(SteadyMs()); }});
}

TRoadConnection::~TRoadConnection() {
    // The socket may report its end while it goes: not to this half-gone object.
    FSocket->SetHandlers({});
    FSocket.reset();
}

long long TRoadConnection::SteadyMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TRoadConnection::Start() {
    Connect();
}

void TRoadConnection::Connect() {
    if (FState != csIdle && FState != csWaiting)
        return;
    FState = csBeginning;
    FLiveness.Touch(SteadyMs()); // a try that hangs counts as dead too
    ArmAlive();
    if (FEvents.Begin)
        FEvents.Begin();
}

void TRoadConnection::Open(const std::string& url, const std::vector<std::string>& protocols) {
    if (FState != csBeginning)
        return;
    std::string reason;
    if (!IsAllowedFeedUrl(url, reason)) {
        Failed(FName + ": WebSocket URL refused: " + ServerTextForLog(reason),
               "受信元が示した WebSocket の URL を使えません: " + ServerTextForLog(reason),
               TReconnectBackoff::MostSeconds);
        return;
    }
    FState = csOpening;
    FUrlForLog = ServerTextForLog(UrlForLog(url));
    FLog("Connect", "opening " + FName + " at " + FUrlForLog);
    FLiveness.Opening(SteadyMs());
    ArmAlive();
    FSocket->Open(url, protocols, FCaFile);
}

void TRoadConnection::Failed(const std::string& logText, const std::string& errorText,
                             int seconds) {
    if (FState != csBeginning)
        return;
    FLog("Connect", logText);
    ScheduleRetry(errorText, seconds >= 0 ? seconds : FBackoff.NextDelaySeconds(SteadyMs()));
}

void TRoadConnection::ScheduleRetry(const std::string& errorText, int seconds) {
    FState = csWaiting;
    FAliveTimer.stop();
    FRetryAtMs = UnixNowMs() + seconds * 1000LL;
    FLog("Connect", FName + ": next try in " + std::to_string(seconds) + " s");
    FReconnectTimer.start(seconds * 1000);
    if (FEvents.Down)
        FEvents.Down(errorText, seconds);
}

void TRoadConnection::Connected() {
    FState = csConnected;
    FLiveness.Touch(SteadyMs());
    FBackoff.Connected(SteadyMs());
    FLastPingMs = -1;
    ArmAlive();
    FLog("Connect", "connected to " + FName + " at " + FUrlForLog);
    if (FEvents.Connected)
        FEvents.Connected();
}

void TRoadConnection::Disconnected(const std::string& reason, int closeCode) {
    if (FState != csOpening && FState != csConnected)
        return;
    const bool wasConnected = FState == csConnected;
    FLog("Disconnect", (wasConnected ? "disconnected from " : "could not connect to ") + FName +
                           ": " + ServerTextForLog(reason));
    if (closeCode != 0 && FEvents.Closed) {
        FState = csWaiting; // not open: a GiveUp from the road need not close it
        if (FEvents.Closed(closeCode))
            return;
    }
    // A connection this program gave up on keeps the reason it was given up for.
    const std::string closedBecause = std::exchange(FClosedBecause, {});
    ScheduleRetry(closedBecause.empty()
                      ? ConnectionErrorText(wasConnected, ServerTextForLog(reason))
                      : closedBecause,
                  FBackoff.NextDelaySeconds(SteadyMs()));
}

void TRoadConnection::SendText(const std::string& text) {
    if (FState == csConnected)
        FSocket->SendText(text);
}

void TRoadConnection::Close(const std::string& logText, const std::string& errorText) {
    if (FState != csOpening && FState != csConnected)
        return;
    if (!logText.empty())
        FLog("Disconnect", logText);
    FClosedBecause = errorText;
    FSocket->Close();
}

void TRoadConnection::GiveUp(const std::string& logText) {
    const TState was = std::exchange(FState, csGivenUp);
    if (was == csGivenUp)
        return;
    FLog("Connect", logText);
    FReconnectTimer.stop();
    FAliveTimer.stop();
    FRetryAtMs = 0;
    if (was == csOpening || was == csConnected)
        FSocket->Close(); // its Disconnected finds the connection given up
}

void TRoadConnection::ArmAlive() {
    long long wait = FLiveness.MsUntilDead(SteadyMs()) + 1;
    if (FState == csConnected && FPingAfterMs > 0)
        wait = std::min(wait, FPingAfterMs);
    FAliveTimer.start(static_cast<int>(std::clamp(wait, 1LL, TLiveness::DeadAfterMs + 1)));
}

void TRoadConnection::CheckAlive() {
    if (FState != csBeginning && FState != csOpening && FState != csConnected)
        return;
    const long long now = SteadyMs();
    if (!FLiveness.IsDead(now)) {
        // Quiet for a while: a ping, whose pong shows the connection lives.
        const long long quietMs = TLiveness::DeadAfterMs - FLiveness.MsUntilDead(now);
        if (FState == csConnected && FPingAfterMs > 0 && quietMs >= FPingAfterMs &&
            (FLastPingMs < 0 || now - FLastPingMs >= FPingAfterMs)) {
            FLastPingMs = now;
            FSocket->Ping();
        }
        ArmAlive();
        return;
    }
    if (FState == csBeginning) {
        // A ticket that never came: the try is given up like a socket.
        Failed(FName + ": no answer to the request before the connection within 150 s",
               "接続の準備が 150 秒以内に終わらないため、やり直します");
        return;
    }
    if (FLiveness.IsOpening())
        Close(FName + " took the connection but did not answer within 20 s",
              "接続先が 20 秒以内に応答しないため、接続し直します");
    else
        Close(FName + ": nothing arrived for 150 s: the connection counts as dead",
              "150 秒間何も届かないため、接続し直します");
}

} // namespace tobrel
