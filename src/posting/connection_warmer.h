#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/common/destination.h"

namespace tobrel {

class THttpsPool;

// Opens each enabled destination's connection (TCP, TLS, HTTP/2) before a
// post needs it, on the pool the posts run on, without sending any request:
// no API call is made, so nothing is billed or counted. WarmAll runs at start
// and after a destination's settings changed, WarmCold when a sibling's data
// message arrives (every destination without a live connection starts
// connecting while the bulletin is composed), and ConnectionsLost when
// servers closed or reset kept connections: those are opened again, each
// server at most once per LeastGap. A server whose warm connection is not
// kept (HTTP/1.1: nothing keeps it without a request) is warmed only by
// WarmAll; its posts still resume the TLS session. A warm-up that fails is
// tried again after RetryAfter, doubling up to LongestRetry. The program
// stays asleep otherwise: kept connections live on TCP keep-alive.
class TConnectionWarmer {
public:
    using TSteadyNow = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::chrono::seconds LeastGap{30};
    static constexpr std::chrono::seconds RetryAfter{60};
    static constexpr std::chrono::minutes LongestRetry{15};

    explicit TConnectionWarmer(THttpsPool& pool);
    ~TConnectionWarmer();
    TConnectionWarmer(const TConnectionWarmer&) = delete;
    TConnectionWarmer& operator=(const TConnectionWarmer&) = delete;

    void AddDestination(const TDestination* destination);
    // Called whenever warm-ups were added to the pool: its owner steps it.
    void SetWake(std::function<void()> wake) { FWake = std::move(wake); }
    void SetClock(TSteadyNow now) { FNow = std::move(now); }

    void WarmAll();
    void WarmCold();
    void ConnectionsLost();
    // Starts the warm-ups whose time has come.
    void Due();
    // When Due is next needed; nothing while nothing waits for its time.
    std::optional<std::chrono::milliseconds> NextDueIn() const;
    // Readable when a server closed or reset a kept connection (then call
    // ConnectionsLost); -1 when there is no such descriptor.
    static int LossDescriptor();

private:
    struct TServer;
    class TWarmUp;

    // The enabled destinations' servers, by origin.
    std::map<std::string, TWarmTarget> Targets() const;
    void Start(const std::string& origin, const TWarmTarget& target);
    void Ended(const std::string& origin, bool ok);

    THttpsPool& FPool;
    std::vector<const TDestination*> FDestinations;
    std::map<std::string, std::unique_ptr<TServer>> FServers;
    std::function<void()> FWake;
    TSteadyNow FNow;
    std::shared_ptr<bool> FAlive;
};

} // namespace tobrel
