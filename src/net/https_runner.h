#pragma once

#include <functional>
#include <vector>

#include "net/https_conversation.h"
#include "net/https_transport.h"

namespace tobrel {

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
