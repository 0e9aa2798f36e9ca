#include "posting/destination_lane.h"

#include <algorithm>
#include <ctime>
#include <exception>

#include "bulletin/fitted_text.h"
#include "bulletin/item_names.h"
#include "common/log_files.h"
#include "posting/current_failure.h"
#include "rules/rule_check.h"

namespace tobrel {

namespace {

constexpr const char* GiveUpLabel = "TOptionsForm.PostTweet";
constexpr const char* PumpLabel = "TBulletinDispatcher.Pump";

// The text on one log line: line breaks written as "\n".
std::string OneLogLine(const std::string& text) {
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (text[i] == '\r' || text[i] == '\n')
            line += "\\n";
        else
            line += text[i];
    }
    return line;
}

std::string Failure(const TPostResult& result) {
    if (!result.Message.empty())
        return result.Message;
    return result.HttpStatus > 0 ? "HTTP " + std::to_string(result.HttpStatus) : "no answer";
}

std::string LocalTime(std::int64_t unixSeconds) {
    const std::time_t time = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr)
        return std::to_string(unixSeconds);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

} // namespace

std::string TLaneOwner::Label(const TDestinationLane::TState& state) {
    return state.Report ? state.Report->Label() : "投稿";
}

void TLaneOwner::SayOn(const std::string& text1, const TDestinationLane::TState& state,
                       const std::string& destination, const std::string& what) {
    Say(text1, Label(state) + ": " + destination + ": " + what);
}

TDestinationLane::TDestinationLane(TDestination* destination, TLaneOwner& owner)
    : FDestination(destination), FOwner(owner) {}

std::optional<TSteadyTime> TDestinationLane::Due() const {
    if (FQueue.empty())
        return std::nullopt;
    return FQueue.front().NotBefore;
}

TDestinationLane::TLaneRecord TDestinationLane::Record() const {
    return {FDestination->Name(), FLastTryUnix, FLastOk, FLastResult,
            static_cast<int>(FQueue.size() + (FInFlight ? 1 : 0))};
}

void TDestinationLane::Advance() {
    while (!FOwner.Closing() && !FInFlight && !FQueue.empty()) {
        const std::shared_ptr<TState> head = FQueue.front().State;
        try {
            if (DropHead())
                continue;
        } catch (...) {
            // The head cannot be looked at: its try ends here, failed.
            const std::string failure = CurrentFailure();
            if (!FQueue.empty() && FQueue.front().State == head) {
                const TTry broken = std::move(FQueue.front());
                FQueue.pop_front();
                Broke(broken, failure, broken.LookFirst);
            } else {
                WriteErrorLog(PumpLabel, FDestination->Name() + ": " + failure);
            }
            continue;
        }
        if (FOwner.SteadyNow() < FQueue.front().NotBefore)
            return;
        TTry next = std::move(FQueue.front());
        FQueue.pop_front();
        Start(std::move(next));
    }
}

void TDestinationLane::DropFirst(const std::string& text1, const std::string& why) {
    const std::shared_ptr<TState> state = FQueue.front().State;
    const std::string name = FDestination->Name();
    FOwner.SayOn(text1, *state, name, why);
    FQueue.pop_front();
    NotPosted(*state, false);
    LaneDone(state);
}

bool TDestinationLane::Superseded() {
    TTry& head = FQueue.front();
    const TState& state = *head.State;
    if (!state.Report || head.LookOnly)
        return false;
    bool newer = false;
    for (std::size_t i = 1; i < FQueue.size() && !newer; ++i) {
        const TState& later = *FQueue[i].State;
        newer = later.Report && later.Report->Supersedes(*state.Report) &&
                later.Sequence > state.Sequence;
    }
    if (!newer)
        return false;
    if (!head.LookFirst) {
        DropFirst("Skip", "新しい報があります");
        return true;
    }
    // An earlier try may have made the post: it must be found, or a person
    // told, never dropped unseen.
    if (FDestination->CanLookUp()) {
        head.LookOnly = true;
        head.NotBefore = FOwner.SteadyNow();
        FOwner.SayOn("Retry", state, FDestination->Name(),
                     "新しい報があります; only looking for the post of an earlier try");
        return false;
    }
    const std::shared_ptr<TState> given = head.State;
    FQueue.pop_front();
    GiveUpOn(given, "a newer report came after a try that may have posted", true);
    return true;
}

bool TDestinationLane::DropHead() {
    if (Superseded())
        return true;
    const TTry& head = FQueue.front();
    const TState& state = *head.State;
    const std::string name = FDestination->Name();
    if (!FDestination->Enabled()) {
        DropFirst(head.Attempt > 1 ? "Retry" : "Skip", "switched off, dropped");
        return true;
    }
    TPostingPolicy& policy = FOwner.Policy();
    // Before its first try, with everything before it here ended: is it
    // still a change, and is its original here?
    if (state.Report && head.FirstTry == std::chrono::system_clock::time_point{} &&
        !head.LookOnly) {
        const bool follows =
            state.FollowsOriginal || std::find(state.FollowsOriginalOn.begin(),
                                               state.FollowsOriginalOn.end(),
                                               name) != state.FollowsOriginalOn.end();
        const std::string reason = policy.Recheck(name, *state.Report, follows);
        if (!reason.empty()) {
            DropFirst("Skip", reason);
            return true;
        }
    }
    const auto waited = FOwner.SteadyNow() - state.Received;
    // A warning this destination posted, or may have, is never left without
    // its cancellation.
    const bool correction = state.Report && state.Report->Cancellation() &&
                            policy.PartOn(name, *state.Report).MayBeThere();
    if (waited > LongestWait && !correction) {
        const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(waited).count();
        DropFirst("Skip", "古い報です（受信から " + std::to_string(minutes) + " 分）");
        return true;
    }
    return false;
}

void TDestinationLane::Start(TTry next) {
    if (next.FirstTry == std::chrono::system_clock::time_point{})
        next.FirstTry = std::chrono::system_clock::now();
    try {
        const TPostRequest request = RequestFor(next);
        next.Replied = !request.Reply.Empty();
        FInFlight = next;
        FDestination->StartPost(request, FOwner.Pool(), [this](const TPostResult& result) {
            // Runs inside the pool's step, which must reach every other
            // post that ended with it.
            try {
                Ended(result);
                Advance();
            } catch (...) {
                WriteErrorLog(PumpLabel, FDestination->Name() + ": " + CurrentFailure());
            }
        });
    } catch (...) {
        // Nothing went out for this try; an earlier one may have posted.
        FInFlight.reset();
        Broke(next, CurrentFailure(), next.LookFirst);
    }
}

void TDestinationLane::Broke(const TTry& broken, const std::string& failure,
                             bool mayHavePosted) {
    const std::string name = FDestination->Name();
    Note(false, "failed inside Tobrel");
    try {
        GiveUp(*broken.State,
               "try " + std::to_string(broken.Attempt) + " failed inside Tobrel (" + failure + ")",
               mayHavePosted);
    } catch (...) {
        WriteErrorLog(PumpLabel, name + ": " + failure + "; then " + CurrentFailure());
    }
    try {
        LaneDone(broken.State);
    } catch (...) {
        WriteErrorLog(PumpLabel, name + ": " + CurrentFailure());
    }
}

void TDestinationLane::Ended(const TPostResult& result) {
    if (!FInFlight)
        return;
    const TTry done = std::move(*FInFlight);
    FInFlight.reset();
    // A look that found no post of an earlier try is no failure of the server.
    Note(result.Ok || (done.LookOnly && result.NotFound), Failure(result));
    try {
        EndTry(done, result);
    } catch (...) {
        Broke(done, CurrentFailure(), done.LookFirst || result.MayHavePosted || result.Ok);
    }
}

void TDestinationLane::EndTry(const TTry& done, const TPostResult& result) {
    TDestination& destination = *FDestination;
    if (done.LookOnly) {
        LookEnded(done, result);
        return;
    }
    if (result.Ok) {
        Succeeded(*done.State, result, done.Replied);
        LaneDone(done.State);
        if (done.Attempt > 1)
            FOwner.SayOn("Retry", *done.State, destination.Name(),
                         "try " + std::to_string(done.Attempt) + " OK");
        return;
    }
    if (done.Replied && result.ReplyGone.value_or(ReplyRefused(result))) {
        // The post it replies to is gone (deleted, most likely): once more at
        // once, standing alone; the quake's chain goes on from the new post.
        TTry alone = done;
        alone.WithoutReply = true;
        alone.NotBefore = FOwner.SteadyNow();
        alone.LookFirst = done.LookFirst || result.MayHavePosted;
        FQueue.push_front(std::move(alone));
        FOwner.SayOn("Retry", *done.State, destination.Name(),
                     "the reply was refused (" + Failure(result) +
                         "); posted again at once without it");
        return;
    }
    RetryOrGiveUp(done, result);
}

void TDestinationLane::LookEnded(const TTry& done, const TPostResult& result) {
    const std::string name = FDestination->Name();
    if (result.Ok) {
        // The earlier try's post is there: it counts, and the chain goes on from it.
        Succeeded(*done.State, result, done.Replied);
        FOwner.SayOn("Retry", *done.State, name, "the post of an earlier try is there");
    } else if (result.NotFound) {
        FOwner.SayOn("Skip", *done.State, name, "新しい報があります");
        NotPosted(*done.State, false);
    } else {
        GiveUp(*done.State, "a newer report came and the look for the post of an earlier "
                            "try failed (" + Failure(result) + ")",
               true);
    }
    LaneDone(done.State);
}

bool TDestinationLane::ReplyRefused(const TPostResult& result) {
    return result.HttpStatus >= 400 && result.HttpStatus <= 499 && result.HttpStatus != 401 &&
           result.HttpStatus != 429;
}

TPostRequest TDestinationLane::RequestFor(const TTry& attempt) const {
    const TDestination& destination = *FDestination;
    TPostingPolicy& policy = FOwner.Policy();
    const TState& state = *attempt.State;
    TPostRequest request;
    // Earthquake and tsunami information too long for the destination loses
    // areas at the end of its lists.
    // A picture may leave less room for the text (Telegram's caption).
    const bool picture = !state.Bulletin.ImageFile.empty();
    // An early warning names the forecasts for the account's own areas.
    const TAccountRules rules = policy.AccountRules(destination.Name());
    std::string forecastsText;
    const TTextPieces pieces = AccountPieces(rules, state.Bulletin.Pieces, &forecastsText);
    request.Text = pieces.empty() ? state.Bulletin.Text
                                  : FitText(pieces, [&](const std::string& text) {
                                        return picture ? destination.TextFitsWithPicture(text)
                                                       : destination.TextFits(text);
                                    });
    request.ImageFile = state.Bulletin.ImageFile;
    request.Description = state.Bulletin.Description;
    request.IdempotencyKey = state.IdempotencyKey;
    request.FirstTry = attempt.FirstTry;
    request.LookFirst = attempt.LookFirst || attempt.LookOnly;
    request.LookOnly = attempt.LookOnly;
    request.Record = state.Bulletin.Record;
    request.Fields = state.Bulletin.Fields;
    for (auto& [name, value] : request.Fields)
        if (name == AccountForecastsItem)
            value = forecastsText;
    request.Arrived = state.Arrived;
    if (state.Report && !attempt.WithoutReply)
        request.Reply = policy.ReplyTarget(destination.Name(), state.Report->Key(),
                                           destination.ChainsAlways());
    return request;
}

void TDestinationLane::Succeeded(TState& state, const TPostResult& result, bool replied) {
    TPostingPolicy& policy = FOwner.Policy();
    if (state.Report)
        policy.PostSucceeded(FDestination->Name(), *state.Report, result.Post, replied);
    if (state.Counted)
        return;
    state.Counted = true;
    policy.BulletinPosted(state.Reserved);
    state.Reserved = false;
}

void TDestinationLane::LaneDone(const std::shared_ptr<TState>& state) {
    if (state->Open > 0)
        --state->Open;
    // Given up or dropped everywhere: its slot of the daily limit is free again.
    if (state->Open == 0 && state->Reserved) {
        state->Reserved = false;
        FOwner.Policy().Release();
    }
}

void TDestinationLane::RetryOrGiveUp(const TTry& done, const TPostResult& result) {
    const std::string name = FDestination->Name();
    const std::string failed =
        "try " + std::to_string(done.Attempt) + " failed (" + Failure(result) + ")";
    if (!IsPassingFailure(result) || done.Attempt >= MaxTries) {
        GiveUpOn(done.State, failed, done.LookFirst || result.MayHavePosted);
        return;
    }
    // The post may be there, and trying again could make a second one that
    // nothing here would tell from the first: a person checks instead.
    if (result.MayHavePosted && !FDestination->RetriesSafely()) {
        GiveUpOn(done.State,
                 failed + "; the post may be there and " + name +
                     " cannot tell a repeat, so it is not tried again",
                 true);
        return;
    }
    std::chrono::seconds delay = done.Attempt == 1 ? FirstRetryDelay : SecondRetryDelay;
    if (result.HttpStatus == 429 && result.RateLimitReset) {
        const std::int64_t wait = *result.RateLimitReset - FOwner.UnixNow();
        if (wait > LongestRateLimitWait.count()) {
            GiveUpOn(done.State,
                     failed + "; the rate limit resets at " + LocalTime(*result.RateLimitReset) +
                         ", more than 60 s away",
                     done.LookFirst);
            return;
        }
        // A second after the reset: counted from the whole second before
        // now, the wait could end a fraction of a second before it.
        if (wait >= 0)
            delay = std::chrono::seconds(wait + 1);
    }
    const int next = done.Attempt + 1;
    TTry again = done;
    again.Attempt = next;
    again.NotBefore = FOwner.SteadyNow() + delay;
    again.LookFirst = done.LookFirst || result.MayHavePosted;
    FQueue.push_front(std::move(again));
    FOwner.SayOn("Retry", *done.State, name,
                 failed + "; try " + std::to_string(next) + " in " +
                     std::to_string(delay.count()) + " s");
}

void TDestinationLane::Note(bool ok, const std::string& result) {
    FLastTryUnix = FOwner.UnixNow();
    FLastOk = ok;
    FLastResult = ok ? "posted" : result;
    FOwner.Changed();
}

void TDestinationLane::Abandon() {
    if (FInFlight)
        GiveUp(*FInFlight->State,
               "the program ended during try " + std::to_string(FInFlight->Attempt), true);
    FInFlight.reset();
    for (const TTry& waiting : FQueue)
        GiveUp(*waiting.State, "the program ended before try " + std::to_string(waiting.Attempt),
               waiting.LookFirst);
    FQueue.clear();
}

void TDestinationLane::GiveUp(const TState& state, const std::string& why, bool mayHavePosted) {
    const std::string destination = FDestination->Name();
    FOwner.SayOn("Give up", state, destination, why);
    // A try that went out without a clear answer may have made the post: the
    // person who reads the log looks before posting it by hand.
    WriteErrorLog(GiveUpLabel,
                  destination +
                      (mayHavePosted ? ": may have been posted: check before posting it by hand: "
                                     : ": not posted: ") +
                      OneLogLine(state.Bulletin.Text));
    NotPosted(state, mayHavePosted);
}

void TDestinationLane::GiveUpOn(const std::shared_ptr<TState>& state, const std::string& why,
                                bool mayHavePosted) {
    GiveUp(*state, why, mayHavePosted);
    LaneDone(state);
}

void TDestinationLane::NotPosted(const TState& state, bool mayHavePosted) {
    if (state.Report)
        FOwner.Policy().PostGivenUp(FDestination->Name(), *state.Report, mayHavePosted);
}

} // namespace tobrel
