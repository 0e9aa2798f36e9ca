#pragma once

// Tobrel's own feed: tobrel-feed as a child process, run when Tobrel's switch
// ("Tobrel でフィードを動かす", Tobrel.ini [Feed] RunFeed) is on and Feed.ini
// names a source, started again when it dies (the core's restart rules),
// stopped when it is no longer wanted or Tobrel ends. While another feed
// holds the session's lock (asked without taking it) Tobrel starts none, and
// starts its own once the lock is free. A feed that ends because its
// settings cannot work is not started again before the next "保存". Stopping
// never waits on the GUI thread: the feed is sent SIGTERM, and SIGKILL 5 s
// later if it has not ended. Each start, end and exit status goes to the log
// page through the given callback.

#include <functional>
#include <string>
#include <vector>

#include <QObject>

#include "feed/feed_supervisor.h"
#include "options/feed_page.h"

class QProcess;
class QTimer;

namespace tobrel {

class TFeedRunner : public QObject {
    Q_OBJECT

  public:
    using TLogLine = std::function<void(const std::string& text)>;

    // program: the tobrel-feed to run; arguments: what it is given (the
    // settings and log files); runtimeFolder: where it keeps its lock and
    // status file.
    TFeedRunner(std::string program, std::vector<std::string> arguments,
                std::string runtimeFolder, TLogLine logLine, QObject* parent = nullptr);
    // Ends the feed, waiting for it at most a moment (it ends within a
    // fraction of a second of SIGTERM).
    ~TFeedRunner() override;

    // The settings as they are now (at the start and after each "保存"):
    // runFeed, Tobrel's switch; sourceChosen, Feed.ini names a source. A
    // running feed is stopped, and started again with the new settings once
    // it has ended, when it is still wanted.
    void Apply(bool runFeed, bool sourceChosen);
    // Asks the feed to end (SIGTERM; SIGKILL after 5 s) and returns at once.
    void Stop();
    bool Running() const;
    // Tobrel is to run its feed: its switch is on and Feed.ini names a road.
    bool Wanted() const { return FSupervisor.Wanted(); }
    long long Pid() const;
    // Whether a feed that is not Tobrel's own holds the session's lock.
    bool OtherFeedRuns() const;

    // What the "受信" page shows: the status file, and a note of Tobrel's own.
    TFeedPage::TStatus Status() const;

    // The tobrel-feed beside the running program, or the one built with it.
    static std::string FindProgram();

  private:
    void StartIfDue();
    void Finished(int exitCode, bool crashed);
    void WatchOtherFeed();
    bool LockHeld() const;
    static long long SteadyMs();

    std::string FProgram;
    std::vector<std::string> FArguments;
    std::string FRuntimeFolder;
    TLogLine FLogLine;
    TFeedSupervisor FSupervisor;
    bool FRunFeed = true;
    QProcess* FProcess = nullptr;
    QTimer* FRestartTimer;
    QTimer* FOtherFeedTimer; // while another feed runs
    QTimer* FKillTimer;      // while the feed is asked to end
};

} // namespace tobrel
