// tobrel-feed: receives JMA early warnings from a network feed (DM-D.S.S
// API v2 or Wolfx) and hands them to Tobrel as its sibling does. See --help.

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QSocketNotifier>

#include "common/program_folder.h"
#include "common/scrambling.h"
#include "feed/feed_lock.h"
#include "feed/feed_log.h"
#include "feed/feed_settings.h"
#include "feed/feed_status.h"
#include "feed_program.h"
#include "link/runtime_folder.h"
#include "qt_feed_socket.h"
#include "settings/ini_file.h"

namespace {

// A signal that ends the feed: the flag for a report waiting for its
// picture, the pipe for the event loop, which ends at once.
std::atomic<bool> GStop{false};
int GStopPipe[2] = {-1, -1};

extern "C" void StopOnSignal(int) {
    GStop = true;
    const int saved = errno;
    if (GStopPipe[1] >= 0)
        static_cast<void>(!::write(GStopPipe[1], "x", 1));
    errno = saved;
}

void OnSignals(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

// The terminal as it was while a key is typed without echo, for a signal
// that ends the typing.
termios GTerminal{};
extern "C" void RestoreTerminalAndEnd(int signal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &GTerminal);
    ::_exit(128 + signal);
}

// One line from standard input; on a terminal it is asked for on standard
// error and not echoed.
std::string ReadKeyLine() {
    std::string key;
    if (::isatty(STDIN_FILENO) != 1 || ::tcgetattr(STDIN_FILENO, &GTerminal) != 0) {
        std::getline(std::cin, key);
        return key;
    }
    OnSignals(RestoreTerminalAndEnd);
    termios quiet = GTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    // Asked for once nothing typed shows any more.
    std::cerr << "DM-D.S.S API key: " << std::flush;
    std::getline(std::cin, key);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &GTerminal);
    OnSignals(SIG_DFL);
    return key;
}

const char* HelpText() {
    return R"(Usage: tobrel-feed [options]

Receives the Japan Meteorological Agency's earthquake early warnings from a
network feed and hands each report to Tobrel, as its sibling program does:
one EEW record line in the shared block and a DATA message per report.
Start it before or after Tobrel; it runs until it is ended (Ctrl+C, SIGTERM).
One feed runs per session: a second one ends at once with status 3.
Settings it cannot start with (no source, DM-D.S.S without a key, a source
URL it refuses) end it at once with status 4 and the reason in its log.

Roads ([Feed] Sources in Feed.ini, in order of preference, all at once;
or [Feed] Source for one):
  dmdata   DM-D.S.S API v2 (a paid contract; [DMData] ApiKey)
  wolfx    Wolfx JMA EEW WebSocket (free, not for commercial use)
  p2pquake P2P地震情報 API v2 (free; earthquake and tsunami information,
           no early warnings)
A report is taken once, from the first road that brings it; a road that
was down catches up on what it missed when it is back.

Options:
  --config FILE    read the settings from FILE instead of Feed.ini beside
                   Tobrel.ini (~/.config/tobrel/ when installed)
  --log FILE       write the feed's log to FILE instead of TobrelFeed.log
                   beside Tobrel's logs (~/.local/state/tobrel/ when installed)
  --test           DM-D.S.S: take test and drill telegrams too
  --replay FILE    play recorded messages (one JSON message per line) with
                   their original spacing instead of connecting; starts once
                   Tobrel's socket is there and ends after the last one; a
                   file that cannot be read ends it at once with status 1
  --speed N        play a replay N times as fast (default 1)
  --pictures DIR   save the map pictures (Img<nnnn>.png) into DIR instead of
                   the folder Tobrel reads them from ($XDG_DATA_HOME/tobrel/
                   UpImages when installed, UpImages beside the tobrel built
                   with this tool otherwise)
  --store-api-key  read a DM-D.S.S API key from standard input (on a
                   terminal it is asked for and not echoed) and store it in
                   the settings file, then end. The key is scrambled there so
                   that it cannot be read at a glance; what protects it is
                   the file's mode 0600, not the scrambling
  --help           show this text

Each report but a cancellation gets a map picture, numbered in the record
line ([Map] Enabled=0 in Feed.ini switches the pictures off).

The estimates for your place (intensity, P and S arrival) are rough and for
your own information only, not an official forecast; a warning's
publication remains the Japan Meteorological Agency's.
)";
}

int Usage(const std::string& problem) {
    std::cerr << "tobrel-feed: " << problem << " (see --help)\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string configFile, logFile;
    tobrel::TFeedOptions options;
    bool storeKey = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& target) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                return false;
            target = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            std::cout << HelpText();
            return 0;
        } else if (arg == "--config") {
            if (!value(configFile))
                return Usage("--config needs a file name");
        } else if (arg == "--log") {
            if (!value(logFile))
                return Usage("--log needs a file name");
        } else if (arg == "--replay") {
            if (!value(options.ReplayFile))
                return Usage("--replay needs a file name");
        } else if (arg == "--speed") {
            std::string text;
            char* end = nullptr;
            if (!value(text) || (options.Speed = std::strtod(text.c_str(), &end), *end != '\0') ||
                !(options.Speed > 0 && options.Speed <= 1000))
                return Usage("--speed needs a number above 0, at most 1000");
        } else if (arg == "--pictures") {
            if (!value(options.PicturesFolder))
                return Usage("--pictures needs a folder");
        } else if (arg == "--test") {
            options.Test = true;
        } else if (arg == "--store-api-key") {
            storeKey = true;
        } else {
            return Usage("unknown option " + arg);
        }
    }
    // Feed.ini beside Tobrel.ini and the log beside Tobrel's: in the XDG
    // folders when installed, otherwise in the folder of the tobrel built
    // with this tool.
    const tobrel::TProgramFolders installed = tobrel::TProgramFolders::ForExecutable(
        tobrel::ReadExeDirFromProc(), TOBREL_INSTALL_BINDIR,
        tobrel::TFolderEnvironment::FromProcess());
    const tobrel::TProgramFolders folders =
        installed.IsInstalled() ? installed
                                : tobrel::TProgramFolders::Portable(TOBREL_BUILT_PROGRAM_DIR);
    tobrel::SetProgramFolders(folders);
    try {
        if (configFile.empty())
            configFile = folders.UseSettingsFolder() + "/" + tobrel::FeedIniName;
        if (logFile.empty())
            logFile = folders.UseLogFolder() + "/" + tobrel::FeedLogName;
    } catch (const std::exception& e) {
        std::cerr << "tobrel-feed: " << e.what() << '\n';
        return 1;
    }
    // Any other line the core logs goes beside the feed's own log.
    const std::string logFolder = std::filesystem::path(logFile).parent_path().string();
    tobrel::SetExeDir(logFolder.empty() ? "." : logFolder);
    const tobrel::TFeedLog log(logFile);
    tobrel::SetScrambleFailureHandler(
        [&log](const std::string& message) { log.Write("Settings", message); });

    if (storeKey) {
        std::string key = ReadKeyLine();
        while (!key.empty() && (key.back() == '\r' || key.back() == ' '))
            key.pop_back();
        if (key.empty())
            return Usage("no API key on standard input");
        try {
            tobrel::TIniFile ini(configFile);
            tobrel::StoreApiKey(ini, key);
            ini.UpdateFile();
        } catch (const std::exception& e) {
            std::cerr << "tobrel-feed: " << e.what() << '\n';
            return 1;
        }
        std::cout << "The API key is stored in " << configFile << ".\n";
        return 0;
    }

    // One feed per session: the lock in the runtime folder is held until
    // the process ends. A second feed ends at once, before it writes to the
    // block or the status file of the first.
    std::string error;
    const auto runtime =
        tobrel::ResolveRuntimeFolder(std::getenv("XDG_RUNTIME_DIR"), ::getuid(), "/tmp", error);
    if (!runtime) {
        log.Write("Link", "no runtime folder: " + error);
        return 1;
    }
    options.RuntimeFolder = *runtime;
    options.StatusFile = *runtime + "/" + tobrel::FeedStatusName;
    tobrel::TFeedLock feedLock;
    switch (feedLock.Acquire(*runtime, error)) {
    case tobrel::TFeedLock::flAcquired:
        break;
    case tobrel::TFeedLock::flHeldElsewhere:
        log.Write("Start", "another tobrel-feed is running in this session (it holds " + *runtime +
                               "/" + tobrel::FeedLockName + "); this one ends");
        return tobrel::FeedExitAnotherFeed;
    case tobrel::TFeedLock::flFailed:
        log.Write("Start", error);
        return 1;
    }

    std::vector<std::string> problems, notes;
    const tobrel::TIniFile ini(configFile);
    tobrel::TFeedSettings settings = tobrel::ReadFeedSettings(ini, problems, &notes);
    for (const std::string& problem : problems)
        log.Write("Settings", problem);
    for (const std::string& note : notes)
        log.Write("Settings", note);
    if (!ini.LoadProblem().empty())
        log.Write("Settings", configFile + ": " + ini.LoadProblem());
    if (options.ReplayFile.empty()) {
        // Settings that cannot work: trying again would not help, so the
        // feed ends with a status of its own, which neither Tobrel nor the
        // user unit restarts; the page shows why.
        const tobrel::TFeedBlocker blocker = tobrel::FeedSettingsBlocker(settings);
        if (blocker.Blocks()) {
            log.Write("Settings", configFile + ": " + blocker.Reason +
                                      "; the feed ends until its settings are mended");
            tobrel::TFeedStatus stopped;
            stopped.State = tobrel::TFeedStatus::fsStopped;
            stopped.Pid = ::getpid();
            stopped.LastError = "Feed.ini の設定で受信を始められません: " + blocker.Text;
            try {
                tobrel::StatusFileWriter(options.StatusFile)(tobrel::FeedStatusToJson(stopped));
            } catch (const std::exception& e) {
                log.Write("Status", std::string("the status file cannot be written: ") + e.what());
            }
            return tobrel::FeedExitIncompleteSettings;
        }
    }
    if (!settings.Site)
        log.Write("Settings", "no [Location] Latitude and Longitude: the estimates stay empty");

    if (options.PicturesFolder.empty())
        options.PicturesFolder = folders.PicturesFolder();

    // The pictures are painted without a display, also under systemd.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (::pipe2(GStopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        log.Write("Start", std::string("no pipe for the signals: ") + std::strerror(errno));
        return 1;
    }
    OnSignals(StopOnSignal);
    std::signal(SIGPIPE, SIG_IGN);
    QSocketNotifier stopNotifier(GStopPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated,
                     [] { QCoreApplication::quit(); });
    options.Stopping = [] { return GStop.load(); };

    int code = 0;
    bool painting = false;
    {
        tobrel::TFeedProgram program(std::move(settings), options, log,
                                     [] { return std::make_unique<tobrel::TQtFeedSocket>(); });
        log.Write("Start", std::string("tobrel-feed started") +
                               (options.ReplayFile.empty() ? "" : " to replay " + options.ReplayFile));
        // A signal during the start is heard once the loop runs.
        if (!program.Start())
            return 1;
        code = QCoreApplication::exec();
        painting = !program.StopPictures(std::chrono::milliseconds(50));
    } // the status file says "stopped", the block is gone
    log.Write("Stop", "tobrel-feed ended");
    if (painting) {
        // The painting thread still uses Qt's fonts: the process ends
        // without tearing them down under it.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
