/*
 * Runs the feed process. Start reads a replay file if one is given, creates the status writer, the
 * shared block, the pictures, the link and the receiver. It then either replays recorded messages
 * on a timer or starts one TFeedRoad per source. Report events from the roads pass through Take
 * into the TRoadMerger, whose deliveries go to the receiver and, through its deliver callback, out
 * over the link; other events go straight to the receiver. Every status change goes through
 * SetStatus to the status writer, and single-shot timers handle flushing, merger deadlines and
 * replay pacing. The destructor writes a stopped status and clears FRoads while the members they
 * call back into still exist.
 */
#include "feed_program.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include <QCoreApplication>

#include "common/jst_time.h"
#include "feed_pictures.h"
#include "feed_road.h"
#include "jma/json_reading.h"
#include "jma/server_text.h"
#include "link/link_protocol.h"

namespace tobrel {

namespace {
// Polling period for the runtime folder, used only when it cannot be watched.
constexpr int WatchMs = 500;
// Pause between the last replayed message and the exit.
constexpr int ReplayEndMs = 3000;

// A recorded message of Wolfx, by its type; anything else is read as DM-D.S.S.
bool IsWolfxLine(const std::string& line) {
    std::string error;
    const auto message = ParseJson(line, error);
    // A line that does not parse has an empty type, so it counts as the other source.
    const std::string type = message ? TextMember(*message, "type").value_or("") : "";
    return type == "jma_eew" || type == "jma_eqlist" || type == "heartbeat";
}
// Any road other than the two named ones, fsNone included, maps to frDmdata.
TFeedReceiver::TSource ReceiverSource(TFeedSettings::TSource road) {
    switch (road) {
    case TFeedSettings::fsWolfx:
        return TFeedReceiver::frWolfx;
    case TFeedSettings::fsP2pquake:
        return TFeedReceiver::frP2pquake;
    default:
        return TFeedReceiver::frDmdata;
    }
}
} // namespace

TFeedProgram::TFeedProgram(TFeedSettings settings, TFeedOptions options, const TFeedLog& log,
                           TSocketMaker makeSocket, QObject* parent)
    : QObject(parent), FSettings(std::move(settings)), FOptions(std::move(options)), FLog(log),
      FMakeSocket(std::move(makeSocket)) {
    // With no list of sources, a single Source that is set becomes the only road.
    if (FSettings.Sources.empty() && FSettings.Source != TFeedSettings::fsNone)
        FSettings.Sources = {FSettings.Source};
    // Both the poll timer and the folder watcher lead to WatchSocket; the timer runs only when the
    // folder cannot be watched.
    connect(&FWatchTimer, &QTimer::timeout, this, &TFeedProgram::WatchSocket);
    connect(&FRuntimeWatch, &QFileSystemWatcher::directoryChanged, this,
            &TFeedProgram::WatchSocket);
    FFlushTimer.setSingleShot(true);
    // A coarse timer may fire a little before the write is due; the flush
    // then writes nothing, and the timer is armed again for what still waits.
    FFlushTimer.setTimerType(Qt::PreciseTimer);
    // There is no flush timer work without a status file.
    connect(&FFlushTimer, &QTimer::timeout, this, [this] {
        if (!FStatus)
            return;
        const long long now = SteadyMs();
        FStatus->Flush(now);
        // This re-arms the timer when writes are still waiting after the flush.
        ArmFlush(now);
    });
    FMergerTimer.setSingleShot(true);
    FMergerTimer.setTimerType(Qt::PreciseTimer);
    // This delivers what the merger has due by now, then arms the timer for its next deadline, if
    // any.
    connect(&FMergerTimer, &QTimer::timeout, this, [this] {
        if (FMerger)
            Deliver(FMerger->Poll(UnixNowMs()));
        ArmMerger();
    });
    FReplayTimer.setSingleShot(true);
    connect(&FReplayTimer, &QTimer::timeout, this, &TFeedProgram::ReplayNext);
}

TFeedProgram::~TFeedProgram() {
    // The stopped state goes to the status file before the roads are cleared.
    SetStatus([](TFeedStatus& status) {
        status.State = TFeedStatus::fsStopped;
        status.Roads.clear();
    });
    // A road's requests and sockets may report their end while they go:
    // while this program is still whole, or not at all.
    FRoads.clear();
}

void TFeedProgram::SetStatus(const std::function<void(TFeedStatus&)>& change) {
    // Without a status file the change is never applied.
    if (!FStatus)
        return;
    TFeedStatus status = FStatus->Current();
    change(status);
    const long long now = SteadyMs();
    // Update only records the change; the write happens when the flush timer fires.
    FStatus->Update(status, now);
    ArmFlush(now);
}

void TFeedProgram::ArmFlush(long long steadyMs) {
    // A running timer is left as it is, so new changes do not push back a pending write. The extra
    // millisecond makes a write due in 120 ms fire at 121 ms.
    if (FStatus && FStatus->Pending() && !FFlushTimer.isActive())
        FFlushTimer.start(static_cast<int>(FStatus->FlushDueInMs(steadyMs)) + 1);
}

// A steady clock keeps the flush timing free of wall-clock jumps.
long long TFeedProgram::SteadyMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool TFeedProgram::Start() {
    // A bad replay file fails the start before anything else is created.
    if (!FOptions.ReplayFile.empty() && !ReadReplayFile())
        return false;
    std::string names;
    for (const TFeedSettings::TSource road : FSettings.Sources)
        names += (names.empty() ? "" : ", ") + FeedSourceName(road);
    // The page hears of this feed before anything slow is begun.
    if (!FOptions.StatusFile.empty()) {
        FStatus = std::make_unique<TFeedStatusWriter>(
            StatusFileWriter(FOptions.StatusFile),
            [this](const std::string& text) { Log("Status", text); });
        SetStatus([&](TFeedStatus& status) {
            status.Source = names;
            status.Pid = QCoreApplication::applicationPid();
        });
    }
    FList = std::make_unique<TMMFileStringList>(true, false,
                                                MMFBlockPath(FOptions.RuntimeFolder, false));
    // Without the shared block the feed cannot start.
    if (!FList->HasBlock()) {
        Log("Link", "the shared block " + FList->BlockName() + " cannot be created");
        return false;
    }
    auto log = [this](const std::string& label, const std::string& text) { Log(label, text); };
    // Without a coastline there are no pictures, but the feed still runs.
    if (FSettings.MapEnabled) {
        std::string error;
        auto coastline = TFeedPictures::ShippedCoastline(error);
        if (coastline) {
            FPictures = std::make_unique<TFeedPictures>(
                std::move(*coastline), FOptions.PicturesFolder, FSettings.Site, log,
                TFeedPictures::DefaultWait, FOptions.Stopping);
            // WarmUp blocks for up to a minute while the fonts load.
            FPictures->WarmUp();
            // Told to end while the fonts loaded: nothing more to begin.
            if (FOptions.Stopping && FOptions.Stopping())
                return true;
        } else {
            Log("Picture", "no pictures: " + error);
        }
    }
    FLink = std::make_unique<TFeedLink>(*FList, FOptions.RuntimeFolder + "/" + LinkSocketName,
                                        FSettings.AreaCode, log);
    // The report goes out first; the status file hears of it afterwards.
    auto deliver = [this](const std::string& line) {
        FLink->Deliver(line);
        // FLinesOut lets Take tell whether this message produced a line.
        ++FLinesOut;
        SetStatus([&](TFeedStatus& status) {
            status.LastReport = ReportSummary(line);
            status.LastMessageMs = FArrivedUnixMs;
            if (FDeliveringRoad != TFeedSettings::fsNone)
                status.LastRoad = FeedSourceName(FDeliveringRoad);
        });
    };
    // The receiver is built for the first Source; each delivery still names its own road.
    FReceiver = std::make_unique<TFeedReceiver>(ReceiverSource(FSettings.Source), FSettings.Site,
                                                log, deliver);
    GivePictures(*FReceiver);
    FLink->Begin();
    // Woken by the folder's changes (a Tobrel that binds its socket anew),
    // not by a clock.
    if (!FRuntimeWatch.addPath(QString::fromStdString(FOptions.RuntimeFolder)))
        FWatchTimer.start(WatchMs);
    // A replay uses no merger and no roads.
    if (!FOptions.ReplayFile.empty()) {
        StartReplay();
        return true;
    }
    FMerger = std::make_unique<TRoadMerger>(log);
    for (const TFeedSettings::TSource source : FSettings.Sources) {
        auto road = std::make_unique<TFeedRoad>(
            source, FSettings, FOptions.Test, log, FMakeSocket,
            [this](TFeedEvent event, TFeedSettings::TSource from) {
                return Take(std::move(event), from);
            },
            [this](TFeedRoad& changed) { RoadChanged(changed); }, this);
        FRoads.push_back(std::move(road));
    }
    // Every road is reported once before any starts, so the merger and the status list them all.
    for (const auto& road : FRoads)
        RoadChanged(*road);
    for (const auto& road : FRoads)
        road->Start();
    return true;
}

TFeedRoad::TTaken TFeedProgram::Take(TFeedEvent event, TFeedSettings::TSource road) {
    const auto arrived = std::chrono::steady_clock::now();
    // FArrivedUnixMs becomes LastMessageMs when the deliver callback runs.
    FArrivedUnixMs = UnixNowMs();
    TFeedRoad::TTaken taken;
    if (!event.IsReport()) {
        // Replies, heartbeats and failures are the socket's own business.
        const TFeedReceiver::TOutcome outcome = FReceiver->Take(event, ReceiverSource(road));
        taken.Reply = outcome.Reply;
        taken.Reconnect = outcome.Reconnect;
        return taken;
    }
    taken.CarriedData = true;
    const std::size_t before = FLinesOut;
    Deliver(FMerger->Take(std::move(event), road, UnixNowMs()));
    ArmMerger();
    // The latency is logged only when this message produced a line; one the merger holds or drops
    // logs nothing.
    if (FLinesOut != before)
        Log("Latency", "the record line went out " +
                           std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::steady_clock::now() - arrived)
                                              .count()) +
                           " µs after the message arrived");
    return taken;
}

void TFeedProgram::Deliver(std::vector<TRoadMerger::TDelivery> deliveries) {
    for (TRoadMerger::TDelivery& delivery : deliveries) {
        // FDeliveringRoad is set only during each delivery, so the deliver callback can record
        // which road brought the line.
        FDeliveringRoad = delivery.Road;
        FReceiver->Take(delivery.Event, ReceiverSource(delivery.Road));
        FDeliveringRoad = TFeedSettings::fsNone;
    }
}

void TFeedProgram::ArmMerger() {
    if (!FMerger)
        return;
    const auto due = FMerger->NextDue();
    if (!due) {
        FMergerTimer.stop();
        return;
    }
    // The wait is held between 0 ms and one minute; a deadline 150 ms ahead gives 151 ms, and one
    // further than a minute is polled early and re-armed.
    FMergerTimer.start(static_cast<int>(std::clamp(*due - UnixNowMs() + 1, 0LL, 60LL * 1000)));
}

void TFeedProgram::RoadChanged(TFeedRoad& road) {
    // The merger is told only when its view of the road differs from the road's own.
    if (FMerger && FMerger->Connected(road.Road()) != road.Up()) {
        Deliver(FMerger->SetConnected(road.Road(), road.Up(), UnixNowMs()));
        ArmMerger();
    }
    SetStatus([this](TFeedStatus& status) {
        status.Roads.clear();
        // allWaiting begins true only when there are roads, so an empty list reads as connecting.
        bool anyUp = false, allWaiting = !FRoads.empty();
        long long retryAt = 0;
        std::string notice;
        for (const auto& each : FRoads) {
            TFeedStatus::TRoad state = each->Status();
            anyUp = anyUp || state.State == TFeedStatus::TRoad::rsConnected;
            if (state.State == TFeedStatus::TRoad::rsWaiting ||
                state.State == TFeedStatus::TRoad::rsRefused)
                retryAt = retryAt == 0 ? state.RetryAtMs : std::min(retryAt, state.RetryAtMs);
            else
                allWaiting = false;
            if (!state.Error.empty())
                status.LastError = state.Error;
            status.LastMessageMs = std::max(status.LastMessageMs, state.LastMessageMs);
            if (const std::string more = each->Notice(); !more.empty())
                notice += (notice.empty() ? "" : "。") + more;
            status.Roads.push_back(std::move(state));
        }
        // The feed is connected if any road is up, waiting if all roads wait or are refused, and
        // connecting otherwise.
        status.State = anyUp        ? TFeedStatus::fsConnected
                       : allWaiting ? TFeedStatus::fsWaiting
                                    : TFeedStatus::fsConnecting;
        status.RetryAtMs = status.State == TFeedStatus::fsWaiting ? retryAt : 0;
        // With several roads, an error from one stays shown even when another is up.
        if (anyUp && FRoads.size() == 1)
            status.LastError.clear();
        status.Notice = notice;
    });
}

void TFeedProgram::GivePictures(TFeedReceiver& receiver) {
    // Without pictures the receiver gets no picture makers.
    if (!FPictures)
        return;
    // The pictures may be gone while the feed stops (StopPictures).
    receiver.SetPictureMaker([this](const TFeedReport& report) {
        return FPictures ? FPictures->Make(report) : std::string();
    });
    receiver.SetInfoPictureMakers(
        [this](const TQuakeInfo& info) {
            return FPictures ? FPictures->MakeQuake(info) : std::string();
        },
        [this](const TTsunamiInfo& info) {
            return FPictures ? FPictures->MakeTsunami(info) : std::string();
        });
    receiver.SetObservationPictureMakers(
        [this](const TTsunamiObservation& info) {
            return FPictures ? FPictures->MakeTsunamiObservation(info) : std::string();
        },
        [this](const TLongPeriodInfo& info) {
            return FPictures ? FPictures->MakeLongPeriod(info) : std::string();
        });
}

bool TFeedProgram::StopPictures(std::chrono::milliseconds wait) {
    if (!FPictures || FPictures->Stop(wait))
        return true;
    // Still painting: the thread keeps what it paints with until the process ends.
    Log("Stop", "a picture is still being painted; the feed does not wait for it");
    // The object is released, not destroyed, so the painting thread keeps its painter. FPictures
    // is then null, so the makers set by GivePictures return no picture.
    static_cast<void>(FPictures.release());
    return false;
}

void TFeedProgram::WatchSocket() {
    // The replay starts the first time the client's socket appears, and only once.
    if (FLink->WatchSocket() && !FOptions.ReplayFile.empty() && !FReplayStarted) {
        FReplayStarted = true;
        FReplayTimer.start(500);
    }
}

// ---- replay ----

bool TFeedProgram::ReadReplayFile() {
    const std::string& path = FOptions.ReplayFile;
    std::error_code error;
    // Only a regular file: a folder reads as nothing, a FIFO would hold the start.
    if (!std::filesystem::is_regular_file(path, error)) {
        Log("Replay", "cannot read " + path + ": " +
                          (error ? error.message() : std::string("not a regular file")));
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log("Replay", "cannot read " + path + ": " + std::strerror(errno));
        return false;
    }
    // A trailing CR is stripped and empty lines are skipped.
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            FReplayLines.push_back(line);
    }
    // bad() signals a read failure, not the normal end of the file.
    if (in.bad()) {
        Log("Replay", "cannot read " + path + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

void TFeedProgram::StartReplay() {
    auto log = [this](const std::string& label, const std::string& text) { Log(label, text); };
    auto deliver = [this](const std::string& line) { FLink->Deliver(line); };
    // A replay uses one receiver per recorded source kind, and its deliver callback does not touch
    // the status.
    FReceiver =
        std::make_unique<TFeedReceiver>(TFeedReceiver::frDmdata, FSettings.Site, log, deliver);
    FOtherReceiver =
        std::make_unique<TFeedReceiver>(TFeedReceiver::frWolfx, FSettings.Site, log, deliver);
    GivePictures(*FReceiver);
    GivePictures(*FOtherReceiver);
    FOtherReceiver->TakeFirstEarthquakeList();
    std::ostringstream speed;
    // The stream prints the speed without to_string's six fixed decimals, so a speed of 2 is shown
    // as "2".
    speed << FOptions.Speed;
    Log("Replay", std::to_string(FReplayLines.size()) + " messages from " + FOptions.ReplayFile +
                      " at speed " + speed.str());
    // The messages go to Tobrel's socket: play once it is there.
    if (FLink->HasSocket()) {
        FReplayStarted = true;
        FReplayTimer.start(500);
    } else {
        Log("Replay", "waiting for Tobrel's socket " + FLink->SocketPath());
    }
}

void TFeedProgram::ReplayNext() {
    // After the last message the process exits once ReplayEndMs has passed.
    if (FReplayNext >= FReplayLines.size()) {
        Log("Replay", "done");
        QTimer::singleShot(ReplayEndMs, [] { QCoreApplication::exit(0); });
        return;
    }
    auto receiverFor = [this](const std::string& line) -> TFeedReceiver& {
        return IsWolfxLine(line) ? *FOtherReceiver : *FReceiver;
    };
    const std::string& line = FReplayLines[FReplayNext++];
    // The message is decoded here only for its time; HandleMessage below does the real handling.
    const TFeedEvent event = receiverFor(line).Decode(line);
    // The first timed message anchors the replay clock.
    if (event.TimeMs && FReplayFirstMs < 0) {
        FReplayFirstMs = *event.TimeMs;
        FReplayStart = std::chrono::steady_clock::now();
    }
    receiverFor(line).HandleMessage(line);

    // The next message at its original distance from the first timed one.
    long long waitMs = 0;
    // With Speed 2, a message 10 000 ms after the first is due 5 000 ms after the replay started,
    // minus the time already gone. A message without a time goes out at once.
    if (FReplayNext < FReplayLines.size() && FReplayFirstMs >= 0) {
        const std::string& next = FReplayLines[FReplayNext];
        if (const auto time = receiverFor(next).Decode(next).TimeMs) {
            const auto due = FReplayStart + std::chrono::milliseconds(static_cast<long long>(
                                                (*time - FReplayFirstMs) / FOptions.Speed));
            waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                         due - std::chrono::steady_clock::now())
                         .count();
        }
    }
    // A message already late goes out at once, and the wait is capped at one hour.
    FReplayTimer.start(static_cast<int>(std::clamp(waitMs, 0LL, 3600LL * 1000)));
}

} // namespace tobrel
