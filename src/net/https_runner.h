#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <memory>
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
// blocking request made from the pump never stalls the others. A run on a
// thread that has a pool (THttpsPool) joins the pool's multi handle the same
// way, so the pool's transfers move on while the run waits.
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

// Runs conversations side by side on a multi handle of its own without ever
// waiting: Step moves every transfer on as far as it can go at once and
// returns. Whoever owns the pool calls Step often while it is not Idle (the
// program: every few milliseconds). A conversation's Done runs from Step once
// it is over, after the pool has let go of it, so it may add new ones. The
// first pool of a thread lends its multi handle to the blocking runs there.
class THttpsPool {
public:
    using TDone = std::function<void()>;

    THttpsPool();
    ~THttpsPool();
    THttpsPool(const THttpsPool&) = delete;
    THttpsPool& operator=(const THttpsPool&) = delete;

    // The transport must outlive the conversation's run; its first request
    // goes out at the next Step.
    void Add(std::shared_ptr<THttpsConversation> conversation, const THttpsTransport& transport,
             TDone done);
    void Step();
    bool Idle() const;
    // Each conversation added from now on ends at most this long after it
    // was added, whatever its servers do (one byte now and then keeps a read
    // time-out away): it is told it was stopped, and its Done runs. None: no
    // limit.
    void SetTimeLimit(std::optional<std::chrono::milliseconds> limit) { FTimeLimit = limit; }
    // Waits at most this long for a transfer to move (or a step's time).
    void Wait(std::chrono::milliseconds most);
    // Drops every conversation under way without calling its Done.
    void Clear();

private:
    struct TEntry {
        std::shared_ptr<THttpsConversation> Conversation;
        TDone Done;
    };
    // Ends the conversations past their time.
    void StopLate();

    std::unique_ptr<THttpsRunner::TShared> FShared;
    std::vector<TEntry> FEntries;
    std::optional<std::chrono::milliseconds> FTimeLimit;
};

} // namespace tobrel
