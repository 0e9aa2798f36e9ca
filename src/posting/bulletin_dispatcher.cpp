#include "posting/bulletin_dispatcher.h"

#include <algorithm>
#include <exception>
#include <random>

#include "common/log_files.h"
#include "posting/current_failure.h"

namespace tobrel {

namespace {

constexpr const char* PumpLabel = "TBulletinDispatcher.Pump";

std::int64_t SystemUnixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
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
    TLaneOwner& owner = *this;
    FLanes.push_back(std::make_unique<TDestinationLane>(destination, owner));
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
    if (bulletin.Record)
        state->Report = ReadQuakeReport(*bulletin.Record);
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
    std::vector<TDestinationLane*> lanes;
    std::vector<std::string> names;
    for (const auto& lane : FLanes) {
        if (!lane->Destination().Enabled())
            continue;
        lanes.push_back(lane.get());
        names.push_back(lane->Destination().Name());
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
        std::erase_if(lanes, [&decision](const TDestinationLane* lane) {
            const auto& to = decision.Destinations;
            return std::find(to.begin(), to.end(), lane->Destination().Name()) == to.end();
        });
    }
    state->Sequence = ++FSequence;
    state->IdempotencyKey = "tobrel-" + FRunId + "-" + std::to_string(FSequence);
    for (TDestinationLane* lane : lanes) {
        lane->Enqueue({state, 1, FSteadyNow()});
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
        lane->Advance();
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
        if (lane->Busy())
            return true;
    return false;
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
        records.push_back(lane->Record());
    return records;
}

std::optional<std::chrono::milliseconds> TBulletinDispatcher::NextPumpIn() const {
    if (!FPool.Idle())
        return TransferPace;
    std::optional<TSteadyTime> due;
    for (const auto& lane : FLanes) {
        if (lane->InFlight())
            return TransferPace;
        const std::optional<TSteadyTime> laneDue = lane->Due();
        if (laneDue && !FClosing)
            due = due ? std::min(*due, *laneDue) : *laneDue;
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
            if (lane->InFlight())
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
    for (const auto& lane : FLanes)
        lane->Abandon();
}

} // namespace tobrel
