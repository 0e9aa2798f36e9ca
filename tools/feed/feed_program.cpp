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
#include "feed/dmdata_ticket.h"
#include "feed_pictures.h"
#include "jma/json_reading.h"
#include "jma/server_text.h"
#include "link/link_protocol.h"
#include "list_connection.h"
#include "ticket_client.h"

namespace tobrel {

namespace {
constexpr int WatchMs = 500;
constexpr int ReplayEndMs = 3000;

// A recorded message of Wolfx, by its type; anything else is read as DM-D.S.S.
bool IsWolfxLine(const std::string& line) {
    std::string error;
    const auto message = ParseJson(line, error);
    const std::string type = message ? TextMember(*message, "type").value_or("") : "";
    return type == "jma_eew" || type == "jma_eqlist" || type == "heartbeat";
}
} // namespace

TFeedProgram::TFeedProgram(TFeedSettings settings, TFeedOptions options, const TFeedLog& log,
                           std::unique_ptr<TFeedSocket> socket,
                           std::unique_ptr<TFeedSocket> listSocket, QObject* parent)
    : QObject(parent), FSettings(std::move(settings)), FOptions(std::move(options)), FLog(log),
      FSocket(std::move(socket)), FListSocket(std::move(listSocket)),
      FClassifications(FSettings.Classifications) {
    FTickets = new TTicketClient(this);
    FReconnectTimer.setSingleShot(true);
    connect(&FReconnectTimer, &QTimer::timeout, this, &TFeedProgram::Connect);
    FAliveTimer.setSingleShot(true);
    connect(&FAliveTimer, &QTimer::timeout, this, &TFeedProgram::CheckAlive);
    connect(&FWatchTimer, &QTimer::timeout, this, &TFeedProgram::WatchSocket);
    connect(&FRuntimeWatch, &QFileSystemWatcher::directoryChanged, this,
            &TFeedProgram::WatchSocket);
    FFlushTimer.setSingleShot(true);
    // A coarse timer may fire a little before the write is due; the flush
    // then writes nothing, and the timer is armed again for what still waits.
    FFlushTimer.setTimerType(Qt::PreciseTimer);
    connect(&FFlushTimer, &QTimer::timeout, this, [this] {
        if (!FStatus)
            return;
        const long long now = SteadyMs();
        FStatus->Flush(now);
        ArmFlush(now);
    });
    FReplayTimer.setSingleShot(true);
    connect(&FReplayTimer, &QTimer::timeout, this, &TFeedProgram::ReplayNext);
    FSocket->SetHandlers({[this] { Connected(); },
                          [this](const std::string& text) { TextReceived(text); },
                          [this](const std::string& reason) { Disconnected(reason); }});
}

TFeedProgram::~TFeedProgram() {
    SetStatus([](TFeedStatus& status) { status.State = TFeedStatus::fsStopped; });
    // A ticket request or the socket may report their end while they go:
    // while this program is still whole, or not at all.
    delete FTickets;
    FListConnection.reset();
    FSocket->SetHandlers({});
    FSocket.reset();
}

void TFeedProgram::SetStatus(const std::function<void(TFeedStatus&)>& change) {
    if (!FStatus)
        return;
    TFeedStatus status = FStatus->Current();
    change(status);
    const long long now = SteadyMs();
    FStatus->Update(status, now);
    ArmFlush(now);
}

void TFeedProgram::ArmFlush(long long steadyMs) {
    if (FStatus && FStatus->Pending() && !FFlushTimer.isActive())
        FFlushTimer.start(static_cast<int>(FStatus->FlushDueInMs(steadyMs)) + 1);
}

long long TFeedProgram::SteadyMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool TFeedProgram::Start() {
    if (!FOptions.ReplayFile.empty() && !ReadReplayFile())
        return false;
    const bool dmdata = FSettings.Source == TFeedSettings::fsDmdata;
    FSourceName = dmdata ? "DM-D.S.S" : "Wolfx";
    // The page hears of this feed before anything slow is begun.
    if (!FOptions.StatusFile.empty()) {
        FStatus = std::make_unique<TFeedStatusWriter>(
            StatusFileWriter(FOptions.StatusFile),
            [this](const std::string& text) { Log("Status", text); });
        SetStatus([this](TFeedStatus& status) {
            status.Source = FSourceName;
            status.Pid = QCoreApplication::applicationPid();
        });
    }
    FList = std::make_unique<TMMFileStringList>(true, false,
                                                MMFBlockPath(FOptions.RuntimeFolder, false));
    if (!FList->HasBlock()) {
        Log("Link", "the shared block " + FList->BlockName() + " cannot be created");
        return false;
    }
    auto log = [this](const std::string& label, const std::string& text) { Log(label, text); };
    if (FSettings.MapEnabled) {
        std::string error;
        auto coastline = TFeedPictures::ShippedCoastline(error);
        if (coastline) {
            FPictures = std::make_unique<TFeedPictures>(
                std::move(*coastline), FOptions.PicturesFolder, FSettings.Site, log,
                TFeedPictures::DefaultWait, FOptions.Stopping);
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
        SetStatus([&](TFeedStatus& status) {
            status.LastReport = ReportSummary(line);
            status.LastMessageMs = FArrivedUnixMs;
        });
    };
    FReceiver = std::make_unique<TFeedReceiver>(
        dmdata ? TFeedReceiver::frDmdata : TFeedReceiver::frWolfx, FSettings.Site, log, deliver);
    GivePictures(*FReceiver);
    FLink->Begin();
    // Woken by the folder's changes (a Tobrel that binds its socket anew),
    // not by a clock.
    if (!FRuntimeWatch.addPath(QString::fromStdString(FOptions.RuntimeFolder)))
        FWatchTimer.start(WatchMs);
    if (!FOptions.ReplayFile.empty()) {
        StartReplay();
        return true;
    }
    Connect();
    StartList();
    return true;
}

void TFeedProgram::StartList() {
    if (FSettings.Source != TFeedSettings::fsWolfx || !FListSocket)
        return;
    if (FSettings.WolfxEqlistUrl == "none") {
        Log("Connect", "[Wolfx] EqlistUrl=none: no earthquake list, early warnings only");
        return;
    }
    auto log = [this](const std::string& label, const std::string& text) { Log(label, text); };
    FListConnection = std::make_unique<TListConnection>(
        FSettings.WolfxEqlistUrl, FSettings.CAFile, std::move(FListSocket), log,
        [this](const std::string& text) {
            const TFeedReceiver::TOutcome outcome = FReceiver->HandleMessage(text);
            return outcome.CarriedData;
        });
    FListConnection->Start();
}

void TFeedProgram::GivePictures(TFeedReceiver& receiver) {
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
    static_cast<void>(FPictures.release());
    return false;
}

// ---- the live connection ----

void TFeedProgram::Connect() {
    if (FConnecting || FConnected)
        return;
    FConnecting = true;
    FLiveness.Touch(SteadyMs()); // an attempt that hangs counts as dead too
    ArmAlive();
    SetStatus([](TFeedStatus& status) { status.State = TFeedStatus::fsConnecting; });
    // The URLs of the settings were checked before the start.
    if (FSettings.Source == TFeedSettings::fsWolfx) {
        OpenSocket(FSettings.WolfxUrl, {});
        return;
    }
    Log("Connect", "asking " + UrlForLog(FSettings.ApiUrl) + " for a WebSocket ticket");
    FTickets->Request(FSettings.ApiUrl, FSettings.ApiKey, FClassifications.ToAsk(), FOptions.Test,
                      FSettings.CAFile, [this](const TTicketAnswer& answer) {
                          if (!answer.Ok && FClassifications.Refused(answer.Code)) {
                              ClassificationsGivenUp(ServerTextForLog(answer.Message));
                              FConnecting = false;
                              FReconnectTimer.start(0); // at once, with the early warnings alone
                              return;
                          }
                          if (answer.Ok && FClassifications.Granted(answer.Classifications))
                              ClassificationsGivenUp("the socket carries only the others");
                          if (!answer.Ok) {
                              Log("Connect", "no ticket: " + ServerTextForLog(answer.Message));
                              SetStatus([&](TFeedStatus& status) {
                                  status.LastError = TicketErrorText(
                                      answer.Code, ServerTextForLog(answer.Message));
                              });
                              FConnecting = false;
                              ScheduleReconnect(answer.RetryAfterSeconds > 0
                                                    ? answer.RetryAfterSeconds
                                                    : FBackoff.NextDelaySeconds(SteadyMs()));
                              return;
                          }
                          OpenSocket(answer.Url, {DmdataProtocol});
                      });
}

void TFeedProgram::ClassificationsGivenUp(const std::string& why) {
    std::string names;
    for (const std::string& classification : FClassifications.GivenUp())
        names += (names.empty() ? "" : ", ") + classification;
    Log("Connect", "DM-D.S.S refused " + names + " (" + why +
                       "): going on with the early warnings alone, not asking for it again "
                       "until the feed starts again");
    SetStatus([this](TFeedStatus& status) { status.Notice = FClassifications.Notice(); });
}

void TFeedProgram::OpenSocket(const std::string& url, const std::vector<std::string>& protocols) {
    std::string reason;
    if (!IsAllowedFeedUrl(url, reason)) {
        // The ticket answer named a URL this feed does not open.
        Log("Connect", "WebSocket URL refused: " + ServerTextForLog(reason));
        SetStatus([&](TFeedStatus& status) {
            status.LastError = "受信元が示した WebSocket の URL を使えません: " +
                               ServerTextForLog(reason);
        });
        FConnecting = false;
        ScheduleReconnect(TReconnectBackoff::MostSeconds);
        return;
    }
    FUrlForLog = ServerTextForLog(UrlForLog(url));
    Log("Connect", "opening " + FSourceName + " at " + FUrlForLog);
    FLiveness.Opening(SteadyMs());
    ArmAlive();
    FSocket->Open(url, protocols, FSettings.CAFile);
}

void TFeedProgram::ScheduleReconnect(int seconds) {
    Log("Connect", "next try in " + std::to_string(seconds) + " s");
    SetStatus([seconds](TFeedStatus& status) {
        status.State = TFeedStatus::fsWaiting;
        status.RetryAtMs = UnixNowMs() + seconds * 1000LL;
    });
    FReconnectTimer.start(seconds * 1000);
}

void TFeedProgram::Connected() {
    FConnecting = false;
    FConnected = true;
    FLiveness.Touch(SteadyMs());
    FBackoff.Connected(SteadyMs());
    Log("Connect", "connected to " + FSourceName + " at " + FUrlForLog);
    SetStatus([](TFeedStatus& status) {
        status.State = TFeedStatus::fsConnected;
        status.LastError.clear();
    });
}

void TFeedProgram::TextReceived(const std::string& text) {
    const auto arrived = std::chrono::steady_clock::now();
    FArrivedUnixMs = UnixNowMs();
    FLiveness.Touch(SteadyMs());
    // A report goes out before the status file is written.
    const TFeedReceiver::TOutcome outcome = FReceiver->HandleMessage(text);
    SetStatus([&](TFeedStatus& status) { status.LastMessageMs = FArrivedUnixMs; });
    if (outcome.Line)
        Log("Latency", "the record line went out " +
                           std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::steady_clock::now() - arrived)
                                              .count()) +
                           " µs after the message arrived");
    if (outcome.CarriedData)
        FBackoff.DataArrived();
    if (!outcome.Reply.empty())
        FSocket->SendText(outcome.Reply);
    if (outcome.Reconnect)
        FSocket->Close();
}

void TFeedProgram::Disconnected(const std::string& reason) {
    const bool wasConnected = FConnected;
    FConnected = false;
    FConnecting = false;
    Log("Disconnect", (wasConnected ? "disconnected from " : "could not connect to ") +
                          FSourceName + ": " + ServerTextForLog(reason));
    // A connection this program gave up on keeps the reason it was given up for.
    const std::string closedBecause = std::exchange(FClosedBecause, {});
    SetStatus([&](TFeedStatus& status) {
        status.LastError = closedBecause.empty()
                               ? ConnectionErrorText(wasConnected, ServerTextForLog(reason))
                               : closedBecause;
    });
    ScheduleReconnect(FBackoff.NextDelaySeconds(SteadyMs()));
}

void TFeedProgram::ArmAlive() {
    FAliveTimer.start(static_cast<int>(
        std::clamp(FLiveness.MsUntilDead(SteadyMs()) + 1, 1LL, TLiveness::DeadAfterMs + 1)));
}

void TFeedProgram::CheckAlive() {
    if (!(FConnected || FConnecting))
        return;
    if (!FLiveness.IsDead(SteadyMs())) {
        // Something arrived meanwhile: look again when it would be dead.
        ArmAlive();
        return;
    }
    if (FLiveness.IsOpening()) {
        Log("Disconnect", FSourceName + " took the connection but did not answer within 20 s");
        FClosedBecause = "接続先が 20 秒以内に応答しないため、接続し直します";
    } else {
        Log("Disconnect", "nothing arrived for 150 s: the connection counts as dead");
        FClosedBecause = "150 秒間何も届かないため、接続し直します";
    }
    SetStatus([this](TFeedStatus& status) { status.LastError = FClosedBecause; });
    FSocket->Close();
}

void TFeedProgram::WatchSocket() {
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
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            FReplayLines.push_back(line);
    }
    if (in.bad()) {
        Log("Replay", "cannot read " + path + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

void TFeedProgram::StartReplay() {
    auto log = [this](const std::string& label, const std::string& text) { Log(label, text); };
    auto deliver = [this](const std::string& line) { FLink->Deliver(line); };
    FReceiver =
        std::make_unique<TFeedReceiver>(TFeedReceiver::frDmdata, FSettings.Site, log, deliver);
    FOtherReceiver =
        std::make_unique<TFeedReceiver>(TFeedReceiver::frWolfx, FSettings.Site, log, deliver);
    GivePictures(*FReceiver);
    GivePictures(*FOtherReceiver);
    FOtherReceiver->TakeFirstEarthquakeList();
    std::ostringstream speed;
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
    if (FReplayNext >= FReplayLines.size()) {
        Log("Replay", "done");
        QTimer::singleShot(ReplayEndMs, [] { QCoreApplication::exit(0); });
        return;
    }
    auto receiverFor = [this](const std::string& line) -> TFeedReceiver& {
        return IsWolfxLine(line) ? *FOtherReceiver : *FReceiver;
    };
    const std::string& line = FReplayLines[FReplayNext++];
    const TFeedEvent event = receiverFor(line).Decode(line);
    if (event.TimeMs && FReplayFirstMs < 0) {
        FReplayFirstMs = *event.TimeMs;
        FReplayStart = std::chrono::steady_clock::now();
    }
    receiverFor(line).HandleMessage(line);

    // The next message at its original distance from the first timed one.
    long long waitMs = 0;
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
    FReplayTimer.start(static_cast<int>(std::clamp(waitMs, 0LL, 3600LL * 1000)));
}

} // namespace tobrel
