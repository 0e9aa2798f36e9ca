#include "posting/bulletin_dispatcher.h"

#include <ctime>
#include <exception>

#include "common/log_files.h"

namespace tobrel {

namespace {

constexpr const char* GiveUpLabel = "TOptionsForm.PostTweet";

std::int64_t SystemUnixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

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

TBulletinDispatcher::TBulletinDispatcher(TPostingPolicy& policy, TIntakeQueue& queue)
    : FPolicy(policy), FQueue(queue), FSteadyNow([] { return std::chrono::steady_clock::now(); }),
      FUnixNow(SystemUnixNow), FRunId(SystemUnixNow()) {}

void TBulletinDispatcher::SetClocks(TSteadyNow steadyNow, TUnixNow unixNow) {
    FSteadyNow = std::move(steadyNow);
    FUnixNow = std::move(unixNow);
}

void TBulletinDispatcher::Say(const std::string& text1, const std::string& text2) {
    if (!FReport)
        return;
    try {
        FReport(text1, text2);
    } catch (const std::exception& e) {
        WriteErrorLog("TBulletinDispatcher.Report", e.what());
    }
}

std::string TBulletinDispatcher::Label(const TState& state) const {
    return state.Report ? state.Report->Label() : "投稿";
}

std::string TBulletinDispatcher::PostTweet(const std::string& text) {
    PostBulletin({text, {}, {}});
    return {};
}

std::string TBulletinDispatcher::PostTweet(const std::string& text, const std::string& fileName) {
    PostBulletin({text, fileName, {}});
    return {};
}

void TBulletinDispatcher::PostBulletin(const TBulletin& bulletin) {
    auto state = std::make_shared<TState>();
    state->Bulletin = bulletin;
    state->Report = ReadQuakeReport(bulletin.Record);
    if (state->Report) {
        const TPolicyDecision decision = FPolicy.Decide(*state->Report);
        if (!decision.Post) {
            Say("Skip", state->Report->Label() + ": " + decision.Reason);
            return;
        }
    }
    state->Sequence = ++FSequence;
    state->IdempotencyKey = "tobrel-" + std::to_string(FRunId) + "-" + std::to_string(FSequence);
    if (state->Report) {
        if (FWaitingTries.empty())
            FNewest.clear(); // nothing left to overtake
        FNewest[state->Report->Quake] = state->Sequence;
    }
    // The first tries go to every enabled destination at once.
    std::vector<TDestinationPost> posts;
    for (TDestination* destination : FDestinations)
        if (destination->Enabled())
            posts.push_back({destination, RequestFor(*state, *destination), {}});
    PostAtOnce(posts, FPump);
    for (const TDestinationPost& post : posts)
        Handle(state, post.Destination, 1, post.Result);
}

TPostRequest TBulletinDispatcher::RequestFor(const TState& state, const TDestination& destination) {
    TPostRequest request;
    request.Text = state.Bulletin.Text;
    request.ImageFile = state.Bulletin.ImageFile;
    request.IdempotencyKey = state.IdempotencyKey;
    if (state.Report)
        request.Reply = FPolicy.ReplyTarget(destination.Name(), state.Report->Quake);
    return request;
}

void TBulletinDispatcher::Try(const std::shared_ptr<TState>& state, TDestination* destination,
                              int attempt) {
    const std::string name = destination->Name();
    if (attempt > 1) {
        if (state->Report && FNewest[state->Report->Quake] > state->Sequence) {
            Say("Retry", Label(*state) + ": " + name + ": superseded");
            return;
        }
        if (!destination->Enabled()) {
            Say("Retry", Label(*state) + ": " + name + ": switched off, dropped");
            return;
        }
    }
    Handle(state, destination, attempt, destination->Post(RequestFor(*state, *destination)));
}

void TBulletinDispatcher::Handle(const std::shared_ptr<TState>& state, TDestination* destination,
                                 int attempt, const TPostResult& result) {
    const std::string name = destination->Name();
    if (result.Ok) {
        Succeeded(*state, *destination, result);
        if (attempt > 1)
            Say("Retry", Label(*state) + ": " + name + ": try " + std::to_string(attempt) + " OK");
        return;
    }
    if (IsPassingFailure(result) && attempt < MaxTries &&
        ScheduleRetry(state, destination, attempt, result))
        return;
    if (!IsPassingFailure(result) || attempt >= MaxTries)
        GiveUp(*state, name, "try " + std::to_string(attempt) + " failed (" + Failure(result) + ")");
}

void TBulletinDispatcher::Succeeded(TState& state, TDestination& destination,
                                    const TPostResult& result) {
    if (state.Report)
        FPolicy.PostSucceeded(destination.Name(), state.Report->Quake, result.Post);
    if (state.Counted)
        return;
    state.Counted = true;
    if (state.Report)
        FPolicy.BulletinPosted(*state.Report);
    else
        FPolicy.UnknownBulletinPosted();
}

bool TBulletinDispatcher::ScheduleRetry(const std::shared_ptr<TState>& state,
                                        TDestination* destination, int attempt,
                                        const TPostResult& result) {
    const std::string name = destination->Name();
    std::chrono::seconds delay = attempt == 1 ? FirstRetryDelay : SecondRetryDelay;
    if (result.HttpStatus == 429 && result.RateLimitReset) {
        const std::int64_t wait = *result.RateLimitReset - FUnixNow();
        if (wait > LongestRateLimitWait.count()) {
            GiveUp(*state, name,
                   "try " + std::to_string(attempt) + " failed (" + Failure(result) +
                       "); the rate limit resets at " + LocalTime(*result.RateLimitReset) +
                       ", more than 60 s away");
            return false;
        }
        if (wait >= 0)
            delay = std::chrono::seconds(wait);
    }
    const int next = attempt + 1;
    const std::uint64_t number = ++FNextWaitingTry;
    FWaitingTries[number] = {state, name, next};
    FQueue.PushJob(
        [this, state, destination, next, number] {
            FWaitingTries.erase(number);
            Try(state, destination, next);
        },
        FSteadyNow() + delay);
    Say("Retry", Label(*state) + ": " + name + ": try " + std::to_string(attempt) + " failed (" +
                     Failure(result) + "); try " + std::to_string(next) + " in " +
                     std::to_string(delay.count()) + " s");
    return true;
}

void TBulletinDispatcher::AbandonWaitingTries() {
    for (const auto& [number, waiting] : FWaitingTries)
        GiveUp(*waiting.State, waiting.Destination,
               "the program ended before try " + std::to_string(waiting.Attempt));
    FWaitingTries.clear();
}

void TBulletinDispatcher::GiveUp(const TState& state, const std::string& destination,
                                 const std::string& why) {
    Say("Give up", Label(state) + ": " + destination + ": " + why);
    WriteErrorLog(GiveUpLabel, destination + ": not posted: " + OneLogLine(state.Bulletin.Text));
}

} // namespace tobrel
