#pragma once

namespace tobrel {

// The wait before the next attempt to connect: 1 s after the first failure,
// doubling up to 60 s. It starts again at 1 s only once a connection has
// carried a data message or stayed up for 60 s, so a server that refuses or
// ends every connection at once is not tried every second. Times are
// milliseconds of a steady clock.
class TReconnectBackoff {
  public:
    static constexpr int FirstSeconds = 1;
    static constexpr int MostSeconds = 60;
    static constexpr long long SteadyAfterMs = 60 * 1000;

    // A connection is up.
    void Connected(long long nowMs) { FUpSinceMs = nowMs; }
    // A data message arrived on the connection.
    void DataArrived() { Reset(); }
    // The connection ended, or an attempt failed: the wait before the next.
    int NextDelaySeconds(long long nowMs);

  private:
    void Reset() { FNext = FirstSeconds; }

    int FNext = FirstSeconds;
    long long FUpSinceMs = -1; // -1: no connection up
};

// A connection counts as dead when nothing (data, heartbeat, ping) has
// arrived for 150 s, and a WebSocket being opened when its handshake has not
// ended within 20 s: a server that takes the connection and never answers
// is left for the next try. Times are milliseconds of a steady clock.
class TLiveness {
  public:
    static constexpr long long DeadAfterMs = 150 * 1000;
    static constexpr long long HandshakeWithinMs = 20 * 1000;

    // Something arrived, or the connection is up.
    void Touch(long long nowMs) {
        FLast = nowMs;
        FOpening = false;
    }
    // A WebSocket is being opened.
    void Opening(long long nowMs) {
        FLast = nowMs;
        FOpening = true;
    }
    bool IsOpening() const { return FOpening; }
    bool IsDead(long long nowMs) const { return MsUntilDead(nowMs) == 0; }
    // How long until the connection counts as dead (0 when it already does).
    long long MsUntilDead(long long nowMs) const;

  private:
    long long FLast = 0;
    bool FOpening = false;
};

} // namespace tobrel
