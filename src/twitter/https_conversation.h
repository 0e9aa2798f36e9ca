#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "twitter/https_transport.h"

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
};

// Runs conversations side by side on one libcurl multi handle: every
// conversation's exchanges go out as soon as their turn comes, so a slow or
// dead server delays only its own conversation. Each conversation uses the
// settings and wire log of the transport it was added with. While it waits,
// the runner calls the pump at least every 250 ms.
//
// A run started while another runs on the same thread (from its pump, e.g. a
// blocking transport request) joins it: its conversations go onto the same
// multi handle, and it drives all of them until its own are over. So a
// blocking request made from the pump never stalls the others.
class THttpsRunner {
public:
    using TPump = std::function<void()>;
    struct TShared;

    THttpsRunner();
    ~THttpsRunner();
    THttpsRunner(const THttpsRunner&) = delete;
    THttpsRunner& operator=(const THttpsRunner&) = delete;

    void SetPump(TPump pump) { FPump = std::move(pump); }
    // The conversation and the transport must live until Run returns.
    void Add(THttpsConversation& conversation, const THttpsTransport& transport);
    // Runs every added conversation to its end, then forgets them.
    void Run();

private:
    struct TMember {
        THttpsConversation* Conversation;
        const THttpsTransport* Transport;
    };
    std::vector<TMember> FMembers;
    TPump FPump;
};

} // namespace tobrel
