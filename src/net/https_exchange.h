#pragma once

#include <chrono>
#include <memory>

#include <curl/curl.h>

#include "net/https_conversation.h"
#include "net/https_transport.h"

namespace tobrel {

// One HTTPS exchange on a libcurl easy handle, set up the way every request
// of the program goes out, for a runner that drives it on a multi handle.
// Used by the transport and the runner only.
class THttpsExchange {
public:
    THttpsExchange(const THttpsSettings& settings, const THttpsTransport::TWireLog& wireLog);
    ~THttpsExchange();
    THttpsExchange(const THttpsExchange&) = delete;
    THttpsExchange& operator=(const THttpsExchange&) = delete;

    // Builds the easy handle for the request; false with Error set when it
    // cannot be made.
    bool Prepare(THttpRequest request, std::string& error);
    CURL* Easy() const;
    // True once the connection stood and no data moved for the read time-out.
    bool ReadTimedOut(std::chrono::steady_clock::time_point now);
    // Some of the request has gone out on a connection that stood (see
    // THttpsOutcome::RequestSent); asked while the transfer is under way.
    bool RequestSent() const;
    // The outcome after libcurl finished the transfer with result; closes the
    // connection, unless it is kept.
    THttpsOutcome Finish(CURLcode result);
    // The outcome of a transfer abandoned for the read time-out.
    THttpsOutcome TimedOut();
    // The transfer is being abandoned (time-out, stopped): its connection
    // must not serve another request. Called before it leaves the multi handle.
    void Abandon();

    // Sockets of this process opened by exchanges and not yet closed.
    static int OpenSocketCount();
    // Connections opened so far.
    static int ConnectionsOpened();

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

} // namespace tobrel
