#pragma once

// Tobrel's own feed: tobrel-feed as a child process, started when Feed.ini
// names a source, started again when it dies (the core's restart rules),
// stopped when the source is set to "なし" or Tobrel ends. While another feed
// holds the session's lock Tobrel starts none, and takes over once the status
// file no longer names a running feed. Each start, end and exit status goes
// to the log page through the given callback.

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
    // settings and log files); runtimeFolder: where it keeps its status file.
    TFeedRunner(std::string program, std::vector<std::string> arguments,
                std::string runtimeFolder, TLogLine logLine, QObject* parent = nullptr);
    ~TFeedRunner() override;

    // A source is chosen (or not) anew: starts, restarts or stops the feed.
    void Apply(bool sourceChosen);
    // Stops the feed and waits for its end (at most a few seconds).
    void Stop();
    bool Running() const;
    long long Pid() const;

    // What the "受信" page shows: the status file, and a note of Tobrel's own.
    TFeedPage::TStatus Status() const;

    // The tobrel-feed beside the running program, or the one built with it.
    static std::string FindProgram();

  private:
    void StartIfDue();
    void Finished(int exitCode, bool crashed);
    void WatchOtherFeed();
    static long long SteadyMs();

    std::string FProgram;
    std::vector<std::string> FArguments;
    std::string FRuntimeFolder;
    TLogLine FLogLine;
    TFeedSupervisor FSupervisor;
    QProcess* FProcess = nullptr;
    QTimer* FRestartTimer;
    QTimer* FOtherFeedTimer; // while another feed runs
    bool FStopping = false;
};

} // namespace tobrel
