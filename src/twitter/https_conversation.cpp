/*
 * Drives added conversations side by side on one libcurl multi handle from a single loop. Run
 * copies the added pairs into per-run records and asks each conversation for its first step. It
 * then repeats: start every step whose wait has passed, perform the transfers, hand each finished
 * or timed-out outcome to Next, and poll or sleep until something is due, for at most 250 ms. A
 * conversation is done when First or Next returns nothing. Run returns when all are done, and it
 * calls the pump on each pass that waits.
 */
#include "twitter/https_conversation.h"

#include <algorithm>
#include <memory>
#include <thread>

#include "twitter/https_exchange.h"

namespace tobrel {

namespace {

using TClock = std::chrono::steady_clock;
// The longest single wait, and so the longest gap between pump calls while the runner waits.
constexpr std::chrono::milliseconds PollSlice{250};

struct TMultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// One conversation while the runner drives it.
struct TRunning {
    // Pending, Exchange and Done mark the phase: a step waiting for NotBefore, a request on the
    // multi handle, or finished. At most one of Pending and Exchange is set at a time.
    THttpsConversation* Conversation = nullptr;
    const THttpsTransport* Transport = nullptr;
    std::optional<THttpsStep> Pending; // waiting for its time
    TClock::time_point NotBefore;
    std::unique_ptr<THttpsExchange> Exchange; // on the multi handle
    bool Done = false;
};

} // namespace

void THttpsRunner::Add(THttpsConversation& conversation, const THttpsTransport& transport) {
    FMembers.push_back({&conversation, &transport});
}

void THttpsRunner::Run() {
    // FMembers is emptied right after the copy, so Add calls made afterwards belong to a later
    // Run.
    std::vector<TRunning> members(FMembers.size());
    for (std::size_t i = 0; i < FMembers.size(); ++i) {
        members[i].Conversation = FMembers[i].Conversation;
        members[i].Transport = FMembers[i].Transport;
    }
    FMembers.clear();

    // A null multi handle does not stop the run: every request then ends at once with an error
    // outcome, and waits are slept out instead of polled.
    std::unique_ptr<CURLM, TMultiDeleter> multiHandle(curl_multi_init());
    CURLM* multi = multiHandle.get();

    // Hands an outcome to its conversation and queues what comes next.
    auto advance = [](TRunning& member, const std::optional<THttpsStep>& next) {
        // Example: a step with Wait 5000 ms queued at time t can start at t+5 s. An empty next
        // marks the member done.
        member.Pending = next;
        member.Done = !next.has_value();
        if (next)
            member.NotBefore = TClock::now() + next->Wait;
    };
    auto finish = [&](TRunning& member, const THttpsOutcome& outcome) {
        member.Exchange.reset();
        advance(member, member.Conversation->Next(outcome));
    };
    for (auto& member : members)
        advance(member, member.Conversation->First());

    while (true) {
        // Starts every request whose turn has come.
        const auto now = TClock::now();
        bool startedAny = false;
        for (auto& member : members) {
            if (member.Done || member.Exchange || !member.Pending || now < member.NotBefore)
                continue;
            // The request is moved out and Pending is cleared before anything else, so a step is
            // sent at most once even when it fails at once.
            const THttpRequest request = std::move(member.Pending->Request);
            member.Pending.reset();
            auto exchange = std::make_unique<THttpsExchange>(member.Transport->Settings(),
                                                             member.Transport->WireLog());
            std::string error;
            if (!multi) {
                THttpsOutcome outcome;
                outcome.Error = "The HTTP client could not be created";
                finish(member, outcome);
            } else if (!exchange->Prepare(request, error)) {
                THttpsOutcome outcome;
                outcome.Error = error;
                finish(member, outcome);
            } else {
                curl_multi_add_handle(multi, exchange->Easy());
                member.Exchange = std::move(exchange);
            }
            startedAny = true;
        }
        // This is checked after starting, so if every First returned nothing the run ends without
        // any network work.
        const bool anyLeft = std::any_of(members.begin(), members.end(),
                                         [](const TRunning& member) { return !member.Done; });
        if (!anyLeft)
            break;
        if (startedAny)
            continue; // a finished step may have queued one to start at once

        bool anyActive = false;
        bool anyFinished = false;
        if (multi) {
            int active = 0;
            const CURLMcode multiResult = curl_multi_perform(multi, &active);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                for (auto& member : members) {
                    // Outcomes are matched to members by easy handle. The handle comes off the
                    // multi handle before finish drops the exchange.
                    if (member.Exchange && member.Exchange->Easy() == message->easy_handle) {
                        const CURLcode result = message->data.result;
                        curl_multi_remove_handle(multi, message->easy_handle);
                        finish(member, member.Exchange->Finish(result));
                        anyFinished = true;
                        break;
                    }
                }
            }
            const auto checked = TClock::now();
            for (auto& member : members) {
                if (!member.Exchange)
                    continue;
                THttpsOutcome failure;
                // A failed perform fails every exchange still on the multi handle with that error.
                // Otherwise only exchanges whose ReadTimedOut is true at this moment end, with the
                // outcome TimedOut builds.
                if (multiResult != CURLM_OK) {
                    failure.Error = curl_multi_strerror(multiResult);
                } else if (member.Exchange->ReadTimedOut(checked)) {
                    failure = member.Exchange->TimedOut();
                } else {
                    anyActive = true;
                    continue;
                }
                curl_multi_remove_handle(multi, member.Exchange->Easy());
                finish(member, failure);
                anyFinished = true;
            }
        }
        if (anyFinished)
            continue; // the next steps start, or the run ends, without waiting

        // Waits for network activity, or for the next queued step's time,
        // at most one slice.
        auto wait = PollSlice;
        const auto now2 = TClock::now();
        for (const auto& member : members) {
            if (member.Done || member.Exchange || !member.Pending)
                continue;
            // Example: one step due in 90 ms gives a wait of 90 ms, and one overdue by 20 ms gives
            // 0. With none pending the wait stays at 250 ms.
            const auto until = std::chrono::duration_cast<std::chrono::milliseconds>(
                member.NotBefore - now2);
            wait = std::max(std::chrono::milliseconds(0), std::min(wait, until));
        }
        // With nothing on the wire and a step already due, the loop neither polls nor sleeps, and
        // the next pass starts that step.
        if (multi && (anyActive || wait.count() > 0))
            curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
        else if (!multi)
            std::this_thread::sleep_for(wait);
        if (FPump)
            FPump();
    }
}

} // namespace tobrel
