#pragma once

namespace tobrel {

// The wait before the next attempt to connect: 1 s after the first failure,
// doubling up to 60 s; back to 1 s once a connection has delivered a message.
class TReconnectBackoff {
  public:
    static constexpr int FirstSeconds = 1;
    static constexpr int MostSeconds = 60;

    int NextDelaySeconds();
    void Reset() { FNext = FirstSeconds; }

  private:
    int FNext = FirstSeconds;
};

// A connection counts as dead when nothing (data, heartbeat, ping) has
// arrived for 150 s. Times are milliseconds of a steady clock.
class TLiveness {
  public:
    static constexpr long long DeadAfterMs = 150 * 1000;

    void Touch(long long nowMs) { FLast = nowMs; }
    bool IsDead(long long nowMs) const { return nowMs - FLast >= DeadAfterMs; }
    // How long until the connection counts as dead (0 when it already does).
    long long MsUntilDead(long long nowMs) const;

  private:
    long long FLast = 0;
};

} // namespace tobrel
