#include "posting/bulletin_dispatcher.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <random>

#include "bulletin/fitted_text.h"
#include "bulletin/item_names.h"
#include "common/log_files.h"
#include "rules/rule_check.h"

namespace tobrel {

namespace {

constexpr const char* GiveUpLabel = "TOptionsForm.PostTweet";
constexpr const char* PumpLabel = "TBulletinDispatcher.Pump";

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

// The message of the exception being handled.
std::string CurrentFailure() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

// Sets a mark for as long as it lives, however the scope is left.
class TMarkWhile {
public:
    explicit TMarkWhile(bool& mark) : FMark(mark) { FMark = true; }
    ~TMarkWhile() { FMark = false; }
    TMarkWhile(const TMarkWhile&) = delete;
    TMarkWhile& operator=(const TMarkWhile&) = delete;

private:
    bool& FMark;
};

// What tells this run's bulletins from those of any other run: random, so
// that a program started again within the same second (a crash and a quick
// restart) never sends a key the server still holds for an earlier post and
// so never gets that post back in place of a new one.
std::string RunId() {
    static const char digits[] = "0123456789abcdef";
    std::random_device device;
    std::string id;
    for (int i = 0; i < 16; ++i)
        id += digits[device() % 16];
    return id;
}

} // namespace

TBulletinDispatcher::TBulletinDispatcher(TPostingPolicy& policy)
    : FPolicy(policy), FSteadyNow([] { return TBootClock::now(); }),
      FUnixNow(SystemUnixNow), FRunId(RunId()) {
    FPool.SetTimeLimit(TryTimeLimit);
}

void TBulletinDispatcher::SetTryTimeLimit(std::chrono::milliseconds limit) {
    FPool.SetTimeLimit(limit);
}

TBulletinDispatcher::~TBulletinDispatcher() {
    FPool.Clear();
}

void TBulletinDispatcher::AddDestination(TDestination* destination) {
    auto lane = std::make_unique<TLane>();
    lane->Destination = destination;
    FLanes.push_back(std::move(lane));
}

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

void TBulletinDispatcher::SayOn(const std::string& text1, const TState& state,
                                const std::string& destination, const std::string& what) {
    Say(text1, Label(state) + ": " + destination + ": " + what);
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
    state->Received = bulletin.Received.value_or(FSteadyNow());
    // The same for every try: the webhook's body says when its data arrived.
    state->Arrived = std::chrono::time_point_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now() -
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::max(FSteadyNow() - state->Received, TSteadyTime::duration::zero())));
    if (state->Report) {
        state->Report->OnlyIfOriginalPosted = bulletin.OnlyIfOriginalPosted;
        FPolicy.FindQuake(*state->Report);
    }
    std::vector<TLane*> lanes;
    std::vector<std::string> names;
    for (const auto& lane : FLanes) {
        if (!lane->Destination->Enabled())
            continue;
        lanes.push_back(lane.get());
        names.push_back(lane->Destination->Name());
    }
    if (lanes.empty()) {
        Say("Skip", Label(*state) + ": 有効な投稿先がありません");
        return;
    }
    if (state->Report) {
        const TPolicyDecision decision = FPolicy.Decide(*state->Report, names);
        if (!decision.Post && !decision.Reason.empty()) {
            Say("Skip", state->Report->Label() + ": " + decision.Reason);
            return;
        }
        for (const auto& [destination, reason] : decision.Skipped)
            SayOn("Skip", *state, destination, reason);
        if (!decision.Post)
            return;
        state->Reserved = decision.Reserved;
        state->FollowsOriginal = decision.FollowsOriginal;
        state->FollowsOriginalOn = decision.FollowsOriginalOn;
        std::erase_if(lanes, [&decision](const TLane* lane) {
            const auto& to = decision.Destinations;
            return std::find(to.begin(), to.end(), lane->Destination->Name()) == to.end();
        });
    }
    state->Sequence = ++FSequence;
    state->IdempotencyKey = "tobrel-" + FRunId + "-" + std::to_string(FSequence);
    for (TLane* lane : lanes) {
        lane->Queue.push_back({state, 1, FSteadyNow()});
        ++state->Open;
    }
    Changed();
    // The first requests go out at once; the answers come in later pumps.
    Pump();
    if (FWake && Busy())
        FWake();
}

void TBulletinDispatcher::Pump() {
    // An outcome's report may reach a pump of its own; the outer one goes on.
    if (FInPump)
        return;
    const TMarkWhile pumping(FInPump);
    for (const auto& lane : FLanes)
        Advance(*lane);
    // Each destination's tries keep their failures to themselves; whatever
    // still comes out of the pool is no try's, and the next pump goes on.
    try {
        FPool.Step();
    } catch (...) {
        WriteErrorLog(PumpLabel, CurrentFailure());
    }
}

bool TBulletinDispatcher::Busy() const {
    for (const auto& lane : FLanes)
        if (lane->InFlight || !lane->Queue.empty())
            return true;
    return false;
}

void TBulletinDispatcher::Advance(TLane& lane) {
    while (!FClosing && !lane.InFlight && !lane.Queue.empty()) {
        const std::shared_ptr<TState> head = lane.Queue.front().State;
        try {
            if (DropHead(lane))
                continue;
        } catch (...) {
            // The head cannot be looked at: its try ends here, failed.
            const std::string failure = CurrentFailure();
            if (!lane.Queue.empty() && lane.Queue.front().State == head) {
                const TTry broken = std::move(lane.Queue.front());
                lane.Queue.pop_front();
                Broke(lane, broken, failure, broken.LookFirst);
            } else {
                WriteErrorLog(PumpLabel, lane.Destination->Name() + ": " + failure);
            }
            continue;
        }
        if (FSteadyNow() < lane.Queue.front().NotBefore)
            return;
        TTry next = std::move(lane.Queue.front());
        lane.Queue.pop_front();
        Start(lane, std::move(next));
    }
}

void TBulletinDispatcher::DropFirst(TLane& lane, const std::string& text1,
                                    const std::string& why) {
    const std::shared_ptr<TState> state = lane.Queue.front().State;
    const std::string name = lane.Destination->Name();
    SayOn(text1, *state, name, why);
    lane.Queue.pop_front();
    NotPosted(*state, name, false);
    LaneDone(state);
}

bool TBulletinDispatcher::Superseded(TLane& lane) {
    TTry& head = lane.Queue.front();
    const TState& state = *head.State;
    if (!state.Report || head.LookOnly)
        return false;
    bool newer = false;
    for (std::size_t i = 1; i < lane.Queue.size() && !newer; ++i) {
        const TState& later = *lane.Queue[i].State;
        newer = later.Report && later.Report->Supersedes(*state.Report) &&
                later.Sequence > state.Sequence;
    }
    if (!newer)
        return false;
    if (!head.LookFirst) {
        DropFirst(lane, "Skip", "新しい報があります");
        return true;
    }
    // An earlier try may have made the post: it must be found, or a person
    // told, never dropped unseen.
    if (lane.Destination->CanLookUp()) {
        head.LookOnly = true;
        head.NotBefore = FSteadyNow();
        SayOn("Retry", state, lane.Destination->Name(),
              "新しい報があります; only looking for the post of an earlier try");
        return false;
    }
    const std::shared_ptr<TState> given = head.State;
    lane.Queue.pop_front();
    GiveUpOn(lane, given, "a newer report came after a try that may have posted", true);
    return true;
}

bool TBulletinDispatcher::DropHead(TLane& lane) {
    if (Superseded(lane))
        return true;
    const TTry& head = lane.Queue.front();
    const TState& state = *head.State;
    const std::string name = lane.Destination->Name();
    if (!lane.Destination->Enabled()) {
        DropFirst(lane, head.Attempt > 1 ? "Retry" : "Skip", "switched off, dropped");
        return true;
    }
    // Before its first try, with everything before it here ended: is it
    // still a change, and is its original here?
    if (state.Report && head.FirstTry == std::chrono::system_clock::time_point{} &&
        !head.LookOnly) {
        const bool follows =
            state.FollowsOriginal || std::find(state.FollowsOriginalOn.begin(),
                                               state.FollowsOriginalOn.end(),
                                               name) != state.FollowsOriginalOn.end();
        const std::string reason = FPolicy.Recheck(name, *state.Report, follows);
        if (!reason.empty()) {
            DropFirst(lane, "Skip", reason);
            return true;
        }
    }
    const auto waited = FSteadyNow() - state.Received;
    // A warning this destination posted, or may have, is never left without
    // its cancellation.
    const bool correction = state.Report && state.Report->Cancellation() &&
                            FPolicy.PartOn(name, *state.Report).MayBeThere();
    if (waited > LongestWait && !correction) {
        const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(waited).count();
        DropFirst(lane, "Skip", "古い報です（受信から " + std::to_string(minutes) + " 分）");
        return true;
    }
    return false;
}

void TBulletinDispatcher::Start(TLane& lane, TTry next) {
    if (next.FirstTry == std::chrono::system_clock::time_point{})
        next.FirstTry = std::chrono::system_clock::now();
    TLane* where = &lane;
    try {
        const TPostRequest request = RequestFor(next, *lane.Destination);
        next.Replied = !request.Reply.Empty();
        lane.InFlight = next;
        lane.Destination->StartPost(request, FPool, [this, where](const TPostResult& result) {
            // Runs inside the pool's step, which must reach every other
            // post that ended with it.
            try {
                Ended(*where, result);
                Advance(*where);
            } catch (...) {
                WriteErrorLog(PumpLabel, where->Destination->Name() + ": " + CurrentFailure());
            }
        });
    } catch (...) {
        // Nothing went out for this try; an earlier one may have posted.
        lane.InFlight.reset();
        Broke(lane, next, CurrentFailure(), next.LookFirst);
    }
}

void TBulletinDispatcher::Broke(TLane& lane, const TTry& broken, const std::string& failure,
                                bool mayHavePosted) {
    const std::string name = lane.Destination->Name();
    Note(lane, false, "failed inside Tobrel");
    try {
        GiveUp(*broken.State, name,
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

void TBulletinDispatcher::Ended(TLane& lane, const TPostResult& result) {
    if (!lane.InFlight)
        return;
    const TTry done = std::move(*lane.InFlight);
    lane.InFlight.reset();
    // A look that found no post of an earlier try is no failure of the server.
    Note(lane, result.Ok || (done.LookOnly && result.NotFound), Failure(result));
    try {
        EndTry(lane, done, result);
    } catch (...) {
        Broke(lane, done, CurrentFailure(), done.LookFirst || result.MayHavePosted || result.Ok);
    }
}

void TBulletinDispatcher::EndTry(TLane& lane, const TTry& done, const TPostResult& result) {
    TDestination& destination = *lane.Destination;
    if (done.LookOnly) {
        LookEnded(lane, done, result);
        return;
    }
    if (result.Ok) {
        Succeeded(*done.State, destination, result, done.Replied);
        LaneDone(done.State);
        if (done.Attempt > 1)
            SayOn("Retry", *done.State, destination.Name(),
                  "try " + std::to_string(done.Attempt) + " OK");
        return;
    }
    if (done.Replied && result.ReplyGone.value_or(ReplyRefused(result))) {
        // The post it replies to is gone (deleted, most likely): once more at
        // once, standing alone; the quake's chain goes on from the new post.
        TTry alone = done;
        alone.WithoutReply = true;
        alone.NotBefore = FSteadyNow();
        alone.LookFirst = done.LookFirst || result.MayHavePosted;
        lane.Queue.push_front(std::move(alone));
        SayOn("Retry", *done.State, destination.Name(),
              "the reply was refused (" + Failure(result) + "); posted again at once without it");
        return;
    }
    RetryOrGiveUp(lane, done, result);
}

void TBulletinDispatcher::LookEnded(TLane& lane, const TTry& done, const TPostResult& result) {
    const std::string name = lane.Destination->Name();
    if (result.Ok) {
        // The earlier try's post is there: it counts, and the chain goes on from it.
        Succeeded(*done.State, *lane.Destination, result, done.Replied);
        SayOn("Retry", *done.State, name, "the post of an earlier try is there");
    } else if (result.NotFound) {
        SayOn("Skip", *done.State, name, "新しい報があります");
        NotPosted(*done.State, name, false);
    } else {
        GiveUp(*done.State, name, "a newer report came and the look for the post of an earlier "
                                  "try failed (" + Failure(result) + ")",
               true);
    }
    LaneDone(done.State);
}

bool TBulletinDispatcher::ReplyRefused(const TPostResult& result) {
    return result.HttpStatus >= 400 && result.HttpStatus <= 499 && result.HttpStatus != 401 &&
           result.HttpStatus != 429;
}

TPostRequest TBulletinDispatcher::RequestFor(const TTry& attempt, const TDestination& destination) {
    const TState& state = *attempt.State;
    TPostRequest request;
    // Earthquake and tsunami information too long for the destination loses
    // areas at the end of its lists.
    // A picture may leave less room for the text (Telegram's caption).
    const bool picture = !state.Bulletin.ImageFile.empty();
    // An early warning names the forecasts for the account's own areas.
    const TAccountRules rules = FPolicy.AccountRules(destination.Name());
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
        request.Reply = FPolicy.ReplyTarget(destination.Name(), state.Report->Key(),
                                            destination.ChainsAlways());
    return request;
}

void TBulletinDispatcher::Succeeded(TState& state, TDestination& destination,
                                    const TPostResult& result, bool replied) {
    if (state.Report)
        FPolicy.PostSucceeded(destination.Name(), *state.Report, result.Post, replied);
    if (state.Counted)
        return;
    state.Counted = true;
    FPolicy.BulletinPosted(state.Reserved);
    state.Reserved = false;
}

void TBulletinDispatcher::LaneDone(const std::shared_ptr<TState>& state) {
    if (state->Open > 0)
        --state->Open;
    // Given up or dropped everywhere: its slot of the daily limit is free again.
    if (state->Open == 0 && state->Reserved) {
        state->Reserved = false;
        FPolicy.Release();
    }
}

void TBulletinDispatcher::RetryOrGiveUp(TLane& lane, const TTry& done, const TPostResult& result) {
    const std::string name = lane.Destination->Name();
    const std::string failed =
        "try " + std::to_string(done.Attempt) + " failed (" + Failure(result) + ")";
    if (!IsPassingFailure(result) || done.Attempt >= MaxTries) {
        GiveUpOn(lane, done.State, failed, done.LookFirst || result.MayHavePosted);
        return;
    }
    // The post may be there, and trying again could make a second one that
    // nothing here would tell from the first: a person checks instead.
    if (result.MayHavePosted && !lane.Destination->RetriesSafely()) {
        GiveUpOn(lane, done.State,
                 failed + "; the post may be there and " + name +
                     " cannot tell a repeat, so it is not tried again",
                 true);
        return;
    }
    std::chrono::seconds delay = done.Attempt == 1 ? FirstRetryDelay : SecondRetryDelay;
    if (result.HttpStatus == 429 && result.RateLimitReset) {
        const std::int64_t wait = *result.RateLimitReset - FUnixNow();
        if (wait > LongestRateLimitWait.count()) {
            GiveUpOn(lane, done.State,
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
    again.NotBefore = FSteadyNow() + delay;
    again.LookFirst = done.LookFirst || result.MayHavePosted;
    lane.Queue.push_front(std::move(again));
    SayOn("Retry", *done.State, name,
          failed + "; try " + std::to_string(next) + " in " + std::to_string(delay.count()) + " s");
}

void TBulletinDispatcher::Note(TLane& lane, bool ok, const std::string& result) {
    lane.LastTryUnix = FUnixNow();
    lane.LastOk = ok;
    lane.LastResult = ok ? "posted" : result;
    Changed();
}

void TBulletinDispatcher::Changed() {
    if (!FChanged)
        return;
    try {
        FChanged();
    } catch (const std::exception& e) {
        WriteErrorLog("TBulletinDispatcher.Changed", e.what());
    }
}

std::vector<TBulletinDispatcher::TLaneRecord> TBulletinDispatcher::Records() const {
    std::vector<TLaneRecord> records;
    for (const auto& lane : FLanes)
        records.push_back({lane->Destination->Name(), lane->LastTryUnix, lane->LastOk,
                           lane->LastResult,
                           static_cast<int>(lane->Queue.size() + (lane->InFlight ? 1 : 0))});
    return records;
}

std::optional<std::chrono::milliseconds> TBulletinDispatcher::NextPumpIn() const {
    if (!FPool.Idle())
        return TransferPace;
    std::optional<TSteadyTime> due;
    for (const auto& lane : FLanes) {
        if (lane->InFlight)
            return TransferPace;
        if (!lane->Queue.empty() && !FClosing)
            due = due ? std::min(*due, lane->Queue.front().NotBefore)
                      : lane->Queue.front().NotBefore;
    }
    if (!due)
        return std::nullopt;
    const TSteadyTime now = FSteadyNow();
    if (*due <= now)
        return std::chrono::milliseconds(0);
    return std::chrono::ceil<std::chrono::milliseconds>(*due - now);
}

void TBulletinDispatcher::Finish(std::chrono::milliseconds grace) {
    FClosing = true;
    const auto end = std::chrono::steady_clock::now() + grace;
    auto inFlight = [this] {
        for (const auto& lane : FLanes)
            if (lane->InFlight)
                return true;
        return false;
    };
    while (inFlight() && std::chrono::steady_clock::now() < end) {
        Pump();
        if (!inFlight())
            break;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        FPool.Wait(std::clamp(left, std::chrono::milliseconds(0), TransferPace));
    }
    AbandonWaitingTries();
}

void TBulletinDispatcher::AbandonWaitingTries() {
    FPool.Clear();
    for (const auto& lane : FLanes) {
        const std::string name = lane->Destination->Name();
        if (lane->InFlight)
            GiveUp(*lane->InFlight->State, name,
                   "the program ended during try " + std::to_string(lane->InFlight->Attempt),
                   true);
        lane->InFlight.reset();
        for (const TTry& waiting : lane->Queue)
            GiveUp(*waiting.State, name,
                   "the program ended before try " + std::to_string(waiting.Attempt),
                   waiting.LookFirst);
        lane->Queue.clear();
    }
}

void TBulletinDispatcher::GiveUp(const TState& state, const std::string& destination,
                                 const std::string& why, bool mayHavePosted) {
    SayOn("Give up", state, destination, why);
    // A try that went out without a clear answer may have made the post: the
    // person who reads the log looks before posting it by hand.
    WriteErrorLog(GiveUpLabel,
                  destination +
                      (mayHavePosted ? ": may have been posted: check before posting it by hand: "
                                     : ": not posted: ") +
                      OneLogLine(state.Bulletin.Text));
    NotPosted(state, destination, mayHavePosted);
}

void TBulletinDispatcher::GiveUpOn(TLane& lane, const std::shared_ptr<TState>& state,
                                   const std::string& why, bool mayHavePosted) {
    GiveUp(*state, lane.Destination->Name(), why, mayHavePosted);
    LaneDone(state);
}

void TBulletinDispatcher::NotPosted(const TState& state, const std::string& destination,
                                    bool mayHavePosted) {
    if (state.Report)
        FPolicy.PostGivenUp(destination, *state.Report, mayHavePosted);
}

} // namespace tobrel
