/*
 * Runs tobrel-feed as a child QProcess and lets TFeedSupervisor decide, phase by phase, when it
 * may start. Apply records Tobrel's switch and whether a source is chosen, then either asks a
 * running child to end or calls StartIfDue. Finished reports each exit to the supervisor, which
 * returns a restart delay or notices another feed, and then tries StartIfDue again. Three timers
 * drive the rest: one for retries, one polling the session lock while another feed holds it, and
 * one that kills a child that ignores termination. Status turns the status file and the
 * supervisor's phase into what the "受信" page shows.
 */
#include "options/feed_runner.h"

#include <chrono>

#include <unistd.h>

#include <QProcess>
#include <QTimer>

#include "common/jst_time.h"
#include "common/program_folder.h"
#include "feed/feed_lock.h"
#include "feed/feed_status.h"
#include "feed/parent_tie.h"

namespace tobrel {

namespace {
// Time between asking the child to end and killing it.
constexpr int KillAfterMs = 5000;
// How often the lock is asked again while another feed holds it.
constexpr int OtherFeedCheckMs = 5000;
// At Tobrel's end: the feed ends within a fraction of a second of SIGTERM.
constexpr int EndAtExitMs = 2000;
} // namespace

TFeedRunner::TFeedRunner(std::string program, std::vector<std::string> arguments,
                         std::string runtimeFolder, TLogLine logLine, QObject* parent)
    : QObject(parent), FProgram(std::move(program)), FArguments(std::move(arguments)),
      FRuntimeFolder(std::move(runtimeFolder)), FLogLine(std::move(logLine)) {
    FRestartTimer = new QTimer(this);
    FRestartTimer->setSingleShot(true);
    connect(FRestartTimer, &QTimer::timeout, this, [this] {
        // The supervisor must learn the wait is over first, or ShouldStart in StartIfDue would
        // still refuse.
        FSupervisor.RestartDue();
        StartIfDue();
    });
    FOtherFeedTimer = new QTimer(this);
    FOtherFeedTimer->setInterval(OtherFeedCheckMs);
    connect(FOtherFeedTimer, &QTimer::timeout, this, &TFeedRunner::WatchOtherFeed);
    FKillTimer = new QTimer(this);
    FKillTimer->setSingleShot(true);
    connect(FKillTimer, &QTimer::timeout, this, [this] {
        // Null once Finished has run; there is then nothing to kill.
        if (!FProcess)
            return;
        FLogLine("受信: tobrel-feed が 5 秒たっても終わらないので強制終了します");
        FProcess->kill();
    });
}

TFeedRunner::~TFeedRunner() {
    if (!FProcess)
        return;
    QProcess* process = FProcess;
    FProcess = nullptr;
    // Disconnected first so the finished signal raised inside waitForFinished cannot run Finished
    // on a runner being destroyed.
    process->disconnect(this);
    // In spStopping, Apply has already sent the termination request.
    if (FSupervisor.Phase() != TFeedSupervisor::spStopping)
        process->terminate();
    // Blocks the GUI thread at most 2 s, then 2 s more after the kill: 4 s in all.
    if (!process->waitForFinished(EndAtExitMs)) {
        process->kill();
        process->waitForFinished(EndAtExitMs);
    }
    delete process;
}

// Monotonic milliseconds, so the supervisor's timing is not upset when the wall clock is set.
long long TFeedRunner::SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string TFeedRunner::FindProgram() {
    // The folder ReadExeDirFromProc gives; the file must be executable for this user.
    const std::string beside = ReadExeDirFromProc() + "/tobrel-feed";
    if (::access(beside.c_str(), X_OK) == 0)
        return beside;
    return TOBREL_BUILT_FEED;
}

bool TFeedRunner::Running() const {
    return FProcess != nullptr;
}

long long TFeedRunner::Pid() const {
    // 0 when no child runs.
    return FProcess ? FProcess->processId() : 0;
}

bool TFeedRunner::LockHeld() const {
    std::string error;
    // An empty runtime folder counts as no lock; the error text is dropped.
    return !FRuntimeFolder.empty() && FeedLockState(FRuntimeFolder, error) == flsHeld;
}

bool TFeedRunner::OtherFeedRuns() const {
    // A held lock with no child of ours is someone else's feed.
    return !Running() && LockHeld();
}

void TFeedRunner::Apply(bool runFeed, bool sourceChosen) {
    FRunFeed = runFeed;
    // Wanted only when both the switch is on and a source is chosen.
    FSupervisor.SetWanted(runFeed && sourceChosen);
    FRestartTimer->stop();
    // A pending retry and lock polling are dropped so the new settings start fresh.
    FOtherFeedTimer->stop();
    // The new settings count from a fresh start: once the running feed has
    // ended, Finished starts it again when it is still wanted.
    if (Running()) {
        FSupervisor.Stopping();
        // A second Apply while already stopping neither resends the request nor restarts the 5 s
        // count.
        if (!FKillTimer->isActive()) {
            FProcess->terminate();
            FKillTimer->start(KillAfterMs);
        }
        // Finished will call StartIfDue once the child has ended.
        return;
    }
    StartIfDue();
}

void TFeedRunner::Stop() {
    // Keeps the switch but marks no source, so the child is ended and not started again.
    Apply(FRunFeed, false);
}

void TFeedRunner::StartIfDue() {
    if (Running() || !FSupervisor.ShouldStart())
        return;
    // Another feed (the user unit, a feed under another name, one still
    // starting) holds the lock: asked without taking it, and asked again
    // until it is free.
    if (LockHeld()) {
        FSupervisor.AnotherFeedRuns();
        FLogLine("受信: 別の tobrel-feed が動いています。Tobrel からは起動しません");
        FOtherFeedTimer->start();
        return;
    }
    FProcess = new QProcess(this);
    QStringList arguments;
    for (const std::string& argument : FArguments)
        arguments << QString::fromStdString(argument);
    FProcess->setProgram(QString::fromStdString(FProgram));
    FProcess->setArguments(arguments);
    // The child's stdout and stderr go to Tobrel's own.
    FProcess->setProcessChannelMode(QProcess::ForwardedChannels);
    FProcess->setStandardInputFile(QProcess::nullDevice());
    // Tobrel's end, also by a crash, ends its feed too, also when it came
    // between the fork and the request.
    const pid_t parent = ::getpid();
    // The modifier runs in the child after fork and before exec, so the parent's pid is taken
    // here, before the fork.
    FProcess->setChildProcessModifier([parent] { EndWithParent(parent); });
    connect(FProcess, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        Finished(exitCode, status == QProcess::CrashExit);
    });
    FProcess->start();
    // Blocks up to 5 s waiting for the start.
    if (!FProcess->waitForStarted(5000)) {
        const std::string reason = FProcess->errorString().toStdString();
        // Disconnected before deleteLater so no finished signal from this failed process reaches
        // Finished.
        FProcess->disconnect(this);
        FProcess->deleteLater();
        FProcess = nullptr;
        // A negative delay means no retry; 30000 ms is logged as 30 秒, and integer division logs
        // 1500 ms as 1.
        const int retryMs = FSupervisor.StartFailed(SteadyMs());
        FLogLine("受信: " + FProgram + " を起動できません: " + reason +
                 (retryMs >= 0 ? "。" + std::to_string(retryMs / 1000) + " 秒後にもう一度試します"
                               : ""));
        if (retryMs >= 0)
            FRestartTimer->start(retryMs);
        return;
    }
    FSupervisor.Started(SteadyMs());
    FLogLine("受信: tobrel-feed を起動しました (pid " + std::to_string(FProcess->processId()) + ")");
}

void TFeedRunner::Finished(int exitCode, bool crashed) {
    QProcess* process = FProcess;
    // Cleared first so Running() is false when StartIfDue runs below.
    FProcess = nullptr;
    FKillTimer->stop();
    if (process)
        process->deleteLater();
    // A crashed process's code is the signal that ended it.
    const TFeedSupervisor::TExit exit =
        FSupervisor.Exited(SteadyMs(), crashed ? 0 : exitCode, crashed ? exitCode : 0);
    FLogLine(exit.LogLine);
    if (exit.RestartInMs >= 0)
        FRestartTimer->start(exit.RestartInMs);
    if (exit.AnotherFeed)
        FOtherFeedTimer->start();
    // A feed stopped for new settings starts again with them.
    StartIfDue();
}

void TFeedRunner::WatchOtherFeed() {
    // The phase may have changed since polling began; polling then stops.
    if (FSupervisor.Phase() != TFeedSupervisor::spAnotherFeed) {
        FOtherFeedTimer->stop();
        return;
    }
    if (LockHeld())
        return;
    FOtherFeedTimer->stop();
    FLogLine("受信: 別の tobrel-feed が終わりました。Tobrel が起動します");
    FSupervisor.AnotherFeedGone();
    StartIfDue();
}

TFeedPage::TStatus TFeedRunner::Status() const {
    TFeedPage::TStatus status;
    const bool feedRuns = LockHeld();
    // Whether the lock is held is passed along with the status file and the current time.
    status.View = ReadFeedStatusView(FRuntimeFolder + "/" + FeedStatusName, UnixNowMs(), feedRuns);
    switch (FSupervisor.Phase()) {
    case TFeedSupervisor::spAnotherFeed:
        status.Note = "別の tobrel-feed が動いています（Tobrel からは起動しません）";
        break;
    case TFeedSupervisor::spSettingsIncomplete:
        status.Note = "Feed.ini の設定では受信を始められないため、tobrel-feed は止まっています。"
                      "直して「保存」すると起動します";
        break;
    case TFeedSupervisor::spStopping:
        status.Note = "tobrel-feed を止めています";
        break;
    case TFeedSupervisor::spOff:
        // Notes appear only when the switch is off or no source is chosen; otherwise none.
        if (!FRunFeed)
            status.Note = feedRuns ? "「Tobrel でフィードを動かす」がオフです。表示しているのは、"
                                     "別に動いている tobrel-feed（systemd のユニットなど）の状態です"
                                   : "「Tobrel でフィードを動かす」がオフなので、Tobrel は "
                                     "tobrel-feed を起動しません";
        else if (!FSupervisor.Wanted())
            status.Note = "受信元が「なし」なので、Tobrel は tobrel-feed を起動しません";
        break;
    case TFeedSupervisor::spWaiting:
        // Rounds the remaining time up to whole seconds: 1 ms or 1000 ms gives 1, 1001 ms gives 2.
        status.Note = "tobrel-feed は " +
                      std::to_string((FRestartTimer->remainingTime() + 999) / 1000) +
                      " 秒後に起動し直します";
        break;
    case TFeedSupervisor::spRunning:
        break;
    }
    return status;
}

} // namespace tobrel
