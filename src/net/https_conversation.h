#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "net/https_transport.h"

namespace tobrel {

// One request of a conversation, sent once Wait has passed since the answer
// before it (a poll's pause); Wait never holds up other conversations.
struct THttpsStep {
    THttpRequest Request;
    std::chrono::milliseconds Wait{0};
};

// How one exchange ended: Ok for a final status 2xx; otherwise Error holds
// the message (the status line for an HTTP error status) and Response what
// arrived, if anything.
struct THttpsOutcome {
    bool Ok = false;
    THttpResponse Response;
    std::string Error;
    // Some of the request went out to the server on a connection that stood
    // (TCP made, TLS done), so the server may have acted on it, whether an
    // answer came or not. False when the exchange ended before that: the
    // name did not resolve, the connection was refused, the TLS handshake
    // failed or timed out, or nothing was sent at all.
    bool RequestSent = false;
};

// A sequence of HTTPS exchanges in which each request may depend on the
// answer before it (upload a picture, then post with its id). The runner asks
// for the first step, then hands each outcome over and asks for the next,
// until there is none.
class THttpsConversation {
public:
    virtual ~THttpsConversation() = default;
    // The first request; nothing: the conversation has nothing to send.
    virtual std::optional<THttpsStep> First() = 0;
    // The request after this outcome; nothing: the conversation is over.
    virtual std::optional<THttpsStep> Next(const THttpsOutcome& outcome) = 0;
    // The runner has ended the conversation before its end (it ran out of
    // time): why, and whether some of a request of it had gone out to the
    // server (THttpsOutcome::RequestSent) and was still waiting for its
    // answer. Nothing more is asked of it.
    virtual void Stopped(const std::string& why, bool requestUnderWay) {
        (void)why;
        (void)requestUnderWay;
    }
};

} // namespace tobrel
