#include "options/feed_runner.h"

#include <chrono>
#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

#include <QProcess>
#include <QTimer>

#include "common/program_folder.h"
#include "feed/feed_status.h"
#include "feed/jst_time.h"

namespace tobrel {

namespace {
constexpr int StopWaitMs = 5000;
constexpr int OtherFeedCheckMs = 5000;
} // namespace

TFeedRunner::TFeedRunner(std::string program, std::vector<std::string> arguments,
                         std::string runtimeFolder, TLogLine logLine, QObject* parent)
    : QObject(parent), FProgram(std::move(program)), FArguments(std::move(arguments)),
      FRuntimeFolder(std::move(runtimeFolder)), FLogLine(std::move(logLine)) {
    FRestartTimer = new QTimer(this);
    FRestartTimer->setSingleShot(true);
    connect(FRestartTimer, &QTimer::timeout, this, [this] {
        FSupervisor.RestartDue();
        StartIfDue();
    });
    FOtherFeedTimer = new QTimer(this);
    FOtherFeedTimer->setInterval(OtherFeedCheckMs);
    connect(FOtherFeedTimer, &QTimer::timeout, this, &TFeedRunner::WatchOtherFeed);
}

TFeedRunner::~TFeedRunner() {
    Stop();
}

long long TFeedRunner::SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string TFeedRunner::FindProgram() {
    const std::string beside = ReadExeDirFromProc() + "/tobrel-feed";
    if (::access(beside.c_str(), X_OK) == 0)
        return beside;
    return TOBREL_BUILT_FEED;
}

bool TFeedRunner::Running() const {
    return FProcess != nullptr;
}

long long TFeedRunner::Pid() const {
    return FProcess ? FProcess->processId() : 0;
}

void TFeedRunner::Apply(bool sourceChosen) {
    FSupervisor.SetWanted(sourceChosen);
    FRestartTimer->stop();
    FOtherFeedTimer->stop();
    // The new settings count from a fresh start.
    if (Running())
        Stop();
    StartIfDue();
}

void TFeedRunner::StartIfDue() {
    if (Running() || !FSupervisor.ShouldStart())
        return;
    FProcess = new QProcess(this);
    QStringList arguments;
    for (const std::string& argument : FArguments)
        arguments << QString::fromStdString(argument);
    FProcess->setProgram(QString::fromStdString(FProgram));
    FProcess->setArguments(arguments);
    FProcess->setProcessChannelMode(QProcess::ForwardedChannels);
    FProcess->setStandardInputFile(QProcess::nullDevice());
    // Tobrel's end, also by a crash, ends its feed too.
    FProcess->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    connect(FProcess, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        Finished(exitCode, status == QProcess::CrashExit);
    });
    FProcess->start();
    if (!FProcess->waitForStarted(5000)) {
        const std::string reason = FProcess->errorString().toStdString();
        FProcess->disconnect(this);
        FProcess->deleteLater();
        FProcess = nullptr;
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
    FProcess = nullptr;
    if (process)
        process->deleteLater();
    // A crashed process's code is the signal that ended it.
    const TFeedSupervisor::TExit exit =
        FSupervisor.Exited(SteadyMs(), crashed ? 0 : exitCode, crashed ? exitCode : 0, FStopping);
    FLogLine(exit.LogLine);
    if (exit.RestartInMs >= 0)
        FRestartTimer->start(exit.RestartInMs);
    if (exit.AnotherFeed)
        FOtherFeedTimer->start();
}

void TFeedRunner::WatchOtherFeed() {
    if (FSupervisor.Phase() != TFeedSupervisor::spAnotherFeed) {
        FOtherFeedTimer->stop();
        return;
    }
    if (StatusNamesLiveFeed(FRuntimeFolder + "/" + FeedStatusName, FeedProcessAlive))
        return;
    FOtherFeedTimer->stop();
    FLogLine("受信: 別の tobrel-feed が終わりました。Tobrel が起動します");
    FSupervisor.SetWanted(true);
    StartIfDue();
}

void TFeedRunner::Stop() {
    FRestartTimer->stop();
    FOtherFeedTimer->stop();
    if (!FProcess)
        return;
    FStopping = true;
    QProcess* process = FProcess;
    process->terminate();
    if (!process->waitForFinished(StopWaitMs)) {
        process->kill();
        process->waitForFinished(StopWaitMs);
    }
    // finished() has run Finished() while waiting; when it did not, the
    // process is dropped here.
    if (FProcess == process) {
        FProcess = nullptr;
        process->disconnect(this);
        process->deleteLater();
        FLogLine("受信: tobrel-feed を止めました");
    }
    FStopping = false;
}

TFeedPage::TStatus TFeedRunner::Status() const {
    TFeedPage::TStatus status;
    status.View = ReadFeedStatusView(FRuntimeFolder + "/" + FeedStatusName, UnixNowMs(),
                                     FeedProcessAlive);
    switch (FSupervisor.Phase()) {
    case TFeedSupervisor::spAnotherFeed:
        status.Note = "別の tobrel-feed が動いています（Tobrel からは起動しません）";
        break;
    case TFeedSupervisor::spOff:
        if (!FSupervisor.Wanted())
            status.Note = "受信元が「なし」なので、Tobrel は tobrel-feed を起動しません";
        break;
    case TFeedSupervisor::spWaiting:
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
