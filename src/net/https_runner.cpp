/*
 * Runs HTTPS conversations on one libcurl multi handle per thread. TShared keeps the running
 * conversations in a list and loops over three steps: StartDue starts requests whose wait has
 * passed, Transfer moves transfers on and passes each finished, failed or timed-out exchange's
 * outcome to the conversation's Next, and Wait polls the multi handle. THttpsRunner::Run blocks
 * until its own conversations end, joining the innermost active run on the thread, else the
 * thread's pool, else a handle of its own. THttpsPool does not block: Add queues conversations,
 * and Step advances them, stops late ones and calls each one's done callback once it ends.
 */
#include "net/https_runner.h"

#include <algorithm>
#include <list>
#include <memory>
#include <thread>

#include "net/https_exchange.h"

namespace tobrel {

namespace {

using TClock = std::chrono::steady_clock;
// Upper bound of one wait in RunFor, so the pump is called about this often even when nothing
// moves and no step is due.
constexpr std::chrono::milliseconds PollSlice{250};

struct TMultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

} // namespace

// The conversations of every run on this thread, on one multi handle. The
// outermost run owns it; a run started from a pump while it runs adds its
// conversations and drives them all until its own are over.
struct THttpsRunner::TShared {
    // One conversation while it runs.
    struct TRunning {
        // The runner whose Run added this member; null marks a member of a pool (see PoolMember).
        const THttpsRunner* Owner = nullptr;
        THttpsConversation* Conversation = nullptr;
        const THttpsTransport* Transport = nullptr;
        std::optional<THttpsStep> Pending; // waiting for its time
        TClock::time_point NotBefore;
        std::unique_ptr<THttpsExchange> Exchange; // on the multi handle
        bool Done = false;
        // Set only by THttpsPool::Add when the pool has a time limit; StopLate compares it with
        // the clock.
        std::optional<TClock::time_point> Deadline; // a pool's time limit
    };

    std::unique_ptr<CURLM, TMultiDeleter> Multi{curl_multi_init()};
    std::list<TRunning> Running; // stable while runs add to it

    // A conversation that returns no step is done at once. Otherwise, with Wait 500 ms, the step
    // is started by the first StartDue at least 500 ms later.
    void Advance(TRunning& member, const std::optional<THttpsStep>& next) {
        member.Pending = next;
        member.Done = !next.has_value();
        if (next)
            member.NotBefore = TClock::now() + next->Wait;
    }

    // Used when an exchange ends without libcurl's own result. Drop comes before reset so the easy
    // handle leaves the multi handle before it is destroyed.
    void Finish(TRunning& member, const THttpsOutcome& outcome) {
        Drop(member);
        member.Exchange.reset();
        Advance(member, member.Conversation->Next(outcome));
    }

    // Takes an exchange that has not finished off the multi handle; its
    // connection serves no other request.
    void Drop(TRunning& member) {
        if (!member.Exchange)
            return;
        // Marks the connection as not reusable while the handle is still attached, so a half-done
        // transfer's connection serves no later request.
        member.Exchange->Abandon();
        if (Multi)
            curl_multi_remove_handle(Multi.get(), member.Exchange->Easy());
    }

    static THttpsOutcome Failure(std::string error) {
        THttpsOutcome outcome;
        outcome.Error = std::move(error);
        return outcome;
    }

    // Starts every request whose turn has come; true if any was started.
    bool StartDue() {
        const auto now = TClock::now();
        bool started = false;
        for (auto& member : Running) {
            // Skips members that are done, already exchanging, have nothing queued or are not yet
            // due.
            if (member.Done || member.Exchange || !member.Pending || now < member.NotBefore)
                continue;
            THttpRequest request = std::move(member.Pending->Request);
            // Pending is cleared before the attempt, so a request that fails to prepare goes to
            // Next and is never retried here.
            member.Pending.reset();
            started = true;
            auto exchange = std::make_unique<THttpsExchange>(member.Transport->Settings(),
                                                             member.Transport->WireLog());
            std::string error;
            // Multi is null when curl_multi_init failed. Every step then fails at once, and the
            // conversation's Next decides what follows.
            if (!Multi) {
                Finish(member, Failure("The HTTP client could not be created"));
            } else if (!exchange->Prepare(std::move(request), error)) {
                Finish(member, Failure(error));
            } else {
                curl_multi_add_handle(Multi.get(), exchange->Easy());
                member.Exchange = std::move(exchange);
            }
        }
        return started;
    }

    // Moves the transfers on; true if an exchange ended. Sets active when
    // transfers are still under way.
    bool Transfer(bool& active) {
        active = false;
        if (!Multi)
            return false;
        bool finished = false;
        int running = 0;
        // The result is checked only after the finished messages are read, so transfers libcurl
        // completed still get their own outcome.
        const CURLMcode multiResult = curl_multi_perform(Multi.get(), &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(Multi.get(), &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            for (auto& member : Running) {
                if (member.Exchange && member.Exchange->Easy() == message->easy_handle) {
                    const CURLcode result = message->data.result;
                    // Removed from the multi handle before Finish, which destroys the easy handle.
                    curl_multi_remove_handle(Multi.get(), message->easy_handle);
                    THttpsOutcome outcome = member.Exchange->Finish(result);
                    member.Exchange.reset();
                    Advance(member, member.Conversation->Next(outcome));
                    finished = true;
                    break;
                }
            }
        }
        const auto now = TClock::now();
        for (auto& member : Running) {
            if (!member.Exchange)
                continue;
            // A multi-handle error ends every exchange still on it with the same message.
            // RequestSent is read before Finish drops the exchange.
            if (multiResult != CURLM_OK) {
                THttpsOutcome failure = Failure(curl_multi_strerror(multiResult));
                failure.RequestSent = member.Exchange->RequestSent();
                Finish(member, failure);
            } else if (member.Exchange->ReadTimedOut(now)) {
                Drop(member);
                const THttpsOutcome outcome = member.Exchange->TimedOut();
                member.Exchange.reset();
                Advance(member, member.Conversation->Next(outcome));
            } else {
                active = true;
                continue;
            }
            // Reached only through the two branches that ended an exchange.
            finished = true;
        }
        return finished;
    }

    // Waits for network activity or the next queued step, at most one slice.
    void Wait(bool active) {
        auto wait = PollSlice;
        const auto now = TClock::now();
        for (const auto& member : Running) {
            if (member.Done || member.Exchange || !member.Pending)
                continue;
            // Waits no longer than the nearest due step, and never below zero. With a slice of 250
            // ms and a step due in 40 ms, the wait is 40; with an overdue step, it is 0.
            const auto until =
                std::chrono::duration_cast<std::chrono::milliseconds>(member.NotBefore - now);
            wait = std::max(std::chrono::milliseconds(0), std::min(wait, until));
        }
        // With no transfer under way and a step due now, it returns at once without polling.
        if (Multi && (active || wait.count() > 0))
            curl_multi_poll(Multi.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr);
        else if (!Multi)
            std::this_thread::sleep_for(wait);
    }

    bool OwnDone(const THttpsRunner* owner) const {
        // Also true when the owner has no members left.
        return std::all_of(Running.begin(), Running.end(), [owner](const TRunning& member) {
            return member.Owner != owner || member.Done;
        });
    }

    // Drives every conversation until those of owner are over.
    void RunFor(const THttpsRunner* owner, const TPump& pump) {
        while (true) {
            if (StartDue())
                continue; // a step may end at once and queue the next
            if (OwnDone(owner))
                break;
            bool active = false;
            if (Transfer(active))
                continue; // the next steps start, or the run ends, without waiting
            Wait(active);
            if (pump)
                pump();
        }
        // Only this owner's members go; those of an outer run or the pool stay for their own loop.
        Running.remove_if([owner](const TRunning& member) { return member.Owner == owner; });
    }
};

namespace {

// Shared state of the innermost Run on this thread, so a Run started from a pump joins its multi
// handle instead of blocking on another.
thread_local THttpsRunner::TShared* GActive = nullptr;
// The pool of this thread, whose multi handle a blocking run joins.
thread_local THttpsRunner::TShared* GPool = nullptr;

bool PoolMember(const THttpsRunner::TShared::TRunning& member) {
    return member.Owner == nullptr;
}

} // namespace

// Only the first pool on a thread becomes the one that blocking runs join.
THttpsPool::THttpsPool() : FShared(std::make_unique<THttpsRunner::TShared>()) {
    if (!GPool)
        GPool = FShared.get();
}

THttpsPool::~THttpsPool() {
    Clear();
    if (GPool == FShared.get())
        GPool = nullptr;
}

void THttpsPool::Add(std::shared_ptr<THttpsConversation> conversation,
                     const THttpsTransport& transport, TDone done) {
    // Owner stays null, which marks the member as the pool's, even when a blocking run drives the
    // same list.
    THttpsRunner::TShared::TRunning& running = FShared->Running.emplace_back();
    running.Conversation = conversation.get();
    running.Transport = &transport;
    if (FTimeLimit)
        running.Deadline = TClock::now() + *FTimeLimit;
    // If First returns nothing, the member is done at once, and the next Step calls its done
    // callback.
    FShared->Advance(running, conversation->First());
    FEntries.push_back({std::move(conversation), std::move(done)});
}

void THttpsPool::StopLate() {
    const auto now = TClock::now();
    for (auto& member : FShared->Running) {
        if (!PoolMember(member) || member.Done || !member.Deadline || now < *member.Deadline)
            continue;
        // Read before Drop and reset, since RequestSent needs the easy handle.
        const bool underWay = member.Exchange && member.Exchange->RequestSent();
        FShared->Drop(member);
        member.Exchange.reset();
        member.Pending.reset();
        member.Done = true;
        // Whole seconds, truncated: a limit of 1500 ms reads "1 s".
        const long long seconds =
            FTimeLimit ? std::chrono::duration_cast<std::chrono::seconds>(*FTimeLimit).count() : 0;
        member.Conversation->Stopped("No end within " + std::to_string(seconds) +
                                         " s; the try was stopped",
                                     underWay);
    }
}

void THttpsPool::Wait(std::chrono::milliseconds most) {
    bool active = false;
    for (const auto& member : FShared->Running)
        active = active || member.Exchange != nullptr;
    // With no exchange on the handle, polling would wake for nothing, so it just sleeps the full
    // time.
    if (FShared->Multi && active)
        curl_multi_poll(FShared->Multi.get(), nullptr, 0, static_cast<int>(most.count()), nullptr);
    else
        std::this_thread::sleep_for(most);
}

void THttpsPool::Step() {
    // At most eight rounds per call; it returns earlier after a round that neither ended an
    // exchange nor finished a conversation.
    for (int round = 0; round < 8; ++round) {
        while (FShared->StartDue()) {
        }
        bool active = false;
        const bool finished = FShared->Transfer(active);
        StopLate();
        std::vector<TEntry> over;
        for (auto it = FShared->Running.begin(); it != FShared->Running.end();) {
            if (!it->Done || !PoolMember(*it)) {
                ++it;
                continue;
            }
            for (auto entry = FEntries.begin(); entry != FEntries.end(); ++entry) {
                if (entry->Conversation.get() == it->Conversation) {
                    // The entry is moved out before its callback runs, so the conversation's
                    // shared_ptr lives until done returns. Callbacks run only after the list walk,
                    // so a callback may Add without disturbing it.
                    over.push_back(std::move(*entry));
                    FEntries.erase(entry);
                    break;
                }
            }
            it = FShared->Running.erase(it);
        }
        for (TEntry& entry : over)
            if (entry.Done)
                entry.Done();
        if (!finished && over.empty())
            return;
    }
}

// True when every added conversation has had its done callback run, or the pool was cleared.
bool THttpsPool::Idle() const {
    return FEntries.empty();
}

void THttpsPool::Clear() {
    // Ends the pool's exchanges without calling Stopped or any done callback.
    for (auto& running : FShared->Running) {
        if (!PoolMember(running))
            continue;
        FShared->Drop(running);
        running.Exchange.reset();
    }
    FShared->Running.remove_if(PoolMember);
    FEntries.clear();
}

THttpsRunner::THttpsRunner() = default;
THttpsRunner::~THttpsRunner() = default;

void THttpsRunner::Add(THttpsConversation& conversation, const THttpsTransport& transport) {
    FMembers.push_back({&conversation, &transport});
}

void THttpsRunner::Run() {
    std::unique_ptr<TShared> own;
    // Without an active run or a pool, the multi handle exists only for this call.
    TShared* shared = GActive ? GActive : GPool;
    if (!shared) {
        own = std::make_unique<TShared>();
        shared = own.get();
    }
    for (const auto& member : FMembers) {
        TShared::TRunning& running = shared->Running.emplace_back();
        running.Owner = this;
        running.Conversation = member.Conversation;
        running.Transport = member.Transport;
        shared->Advance(running, member.Conversation->First());
    }
    // Conversations run once per Add; a second Run needs them added again.
    FMembers.clear();

    TShared* outer = GActive;
    GActive = shared;
    shared->RunFor(this, FPump);
    // Restores the outer run, so a nested Run hands the thread back when its own conversations are
    // over.
    GActive = outer;
}

} // namespace tobrel
