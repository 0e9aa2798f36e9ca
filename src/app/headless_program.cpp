/*
 * Runs the program on Qt's core event loop alone, wiring up the options core, the sibling link and
 * signal handling that the desktop windows would otherwise own. RunHeadless prepares the folders
 * and the settings file, routes the core's log and message hooks to standard error and the log
 * files, reads the settings, opens the link socket, starts state, feed and connections, and waits
 * in the event loop. On the way out it stops the socket first, finishes the core and saves the
 * settings, and only then drops the INI object.
 */
#include "app/headless_program.h"

#include <clocale>
#include <exception>
#include <iostream>
#include <memory>

#include <QCoreApplication>
#include <QSocketNotifier>

#include "app/termination_signals.h"
#include "common/log_files.h"
#include "common/program_folder.h"
#include "common/scrambling.h"
#include "link/link_protocol.h"
#include "link/link_socket.h"
#include "link/mmfile_string_list.h"
#include "link/sibling_link.h"
#include "options/options_core.h"
#include "settings/ini_file.h"

#include <unistd.h>

namespace tobrel {

namespace {

constexpr std::string_view ErrorPrefix = "Error: ";

// Turns each CRLF into a bare LF before writing, e.g. "a\r\nb" becomes "a\nb"; the next search
// starts at the replaced position, which now holds the "\n", so no pair is skipped.
void LogLine(const std::string& text) {
    std::string line = text;
    for (std::size_t at = line.find("\r\n"); at != std::string::npos; at = line.find("\r\n", at))
        line.replace(at, 2, "\n");
    std::cerr << line << std::endl;
}

} // namespace

int RunHeadless(int argc, char* argv[], const std::string& runtimeFolder,
                const std::string& installBinDir, TInstanceLock& instanceLock) {
    QCoreApplication app(argc, argv);
    // QCoreApplication takes the number format from the environment; "C" keeps a decimal point in
    // every formatted number.
    std::setlocale(LC_NUMERIC, "C");
    QCoreApplication::setApplicationName(QStringLiteral("Tobrel"));
    instanceLock.WriteOwner("tobrel --headless (pid " + std::to_string(::getpid()) + ")\n");

    SetProgramFolders(TProgramFolders::ForExecutable(ReadExeDirFromProc(), installBinDir,
                                                     TFolderEnvironment::FromProcess()));
    SetScrambleFailureHandler([](const std::string& message) { LogLine("Tobrel: " + message); });

    // If preparing the folder throws, the error is logged and the run goes on with the plain
    // folder path.
    std::string settingsFolder = ProgramFolders().SettingsFolder();
    try {
        settingsFolder = ProgramFolders().UseSettingsFolder();
    } catch (const std::exception& e) {
        WriteErrorLog("THeadless.Start", e.what());
    }
    auto iniFile = std::make_unique<TIniFile>(settingsFolder + "/Tobrel.ini");
    const TClock clock = SystemClock();

    // The log page's lines, on standard error (the journal under systemd).
    TOptionsCore::THooks hooks;
    hooks.OutputMemo = [clock](const std::string& text) {
        LogLine(FormatDateTime(clock()) + " - " + text);
    };
    hooks.AppendLine = LogLine;
    // A first text starting with "Error: " goes to the error log with the prefix removed, e.g.
    // "Error: Post" is logged under "Post"; any other message goes to standard error, then the
    // info log. Exceptions stay inside the callback.
    hooks.MessageCallBack = [clock](const std::string& text1, const std::string& text2) {
        try {
            if (text1.rfind(ErrorPrefix, 0) == 0) {
                WriteErrorLog(text1.substr(ErrorPrefix.size()), text2);
                LogLine(FormatDateTime(clock()) + ": " + text1 + ": " + text2);
                return;
            }
            LogLine(FormatDateTime(clock()) + ": " + text1 + ": " + text2);
            WriteInfoLog(text1, text2);
        } catch (const std::exception& e) {
            WriteErrorLog("THeadless.MessageCallBack", e.what());
        }
    };
    // Without a display nothing can open a browser, so the URL is only logged with a pointer to
    // the authorize command, and false is returned.
    hooks.OpenUrl = [](const std::string& url) {
        LogLine("X の認証は「tobrel authorize x」で行います: " + url);
        return false;
    };

    int exitCode = 0;
    {
        // This block limits the lifetime of core, link and socket, so all of them are destroyed
        // before iniFile is reset below.
        TOptionsCore core(iniFile.get(), clock, hooks);
        core.ReadSettings();
        core.CreateTwitterBot();
        core.UpdateIntake();

        TMMFileStringList list(false, false, MMFBlockPath(runtimeFolder, false));
        TSiblingLink link(&list);
        TSiblingLinkTarget target = core.LinkTarget();
        // There is no window to show, so the sibling's request only logs a line; a close ends the
        // event loop and a reload reads the accounts again.
        target.ShowOptions = [&hooks] {
            hooks.OutputMemo("設定画面はありません（tobrel account で設定します）");
        };
        target.CloseMain = [] { QCoreApplication::exit(0); };
        target.Reload = [&core] { core.ReloadAccounts(); };
        link.SetTarget(std::move(target));

        TLinkSocket socket;
        std::unique_ptr<QSocketNotifier> notifier;
        // With no runtime folder, or a socket that fails to open, the program still runs but gets
        // no sibling messages; the failure is only logged.
        if (!runtimeFolder.empty() && socket.Open(runtimeFolder + "/" + LinkSocketName)) {
            notifier = std::make_unique<QSocketNotifier>(socket.Fd(), QSocketNotifier::Read);
            QSocketNotifier* raw = notifier.get();
            // socket and link are captured by reference; the notifier is reset before the block
            // ends, so the lambda never outlives them.
            QObject::connect(raw, &QSocketNotifier::activated, raw, [&socket, &link, raw] {
                // One message at a time, as the desktop program reads them.
                raw->setEnabled(false);
                socket.HandlePendingDatagrams(
                    [&link](const TLinkMessage& message) { link.HandleMessage(message); });
                raw->setEnabled(true);
            });
        } else {
            hooks.OutputMemo("兄弟プログラムとの連絡口を開けませんでした");
        }

        // State, feed, then connections: the same order each run, after the settings, the bot and
        // the intake are ready.
        core.StartState("headless");
        core.StartFeed();
        core.StartConnections();
        hooks.OutputMemo("Tobrel を画面なしで起動しました");

        // The second callback makes SIGHUP reload the accounts instead of ending; SIGTERM and
        // SIGINT leave the loop with code 0.
        TTerminationSignals terminationSignals([] { QCoreApplication::exit(0); },
                                               [&core] { core.ReloadAccounts(); });
        exitCode = QCoreApplication::exec();

        // The notifier is disabled and dropped before the socket closes, so a pending activation
        // cannot read a closed descriptor.
        if (notifier)
            notifier->setEnabled(false);
        notifier.reset();
        socket.Close();
        core.Finish();
        // As at "終了": the settings go to the file (with the accounts a
        // command may have changed meanwhile).
        core.SaveSettings();
    }
    iniFile.reset();
    LogLine("Tobrel を終了しました");
    // Clears the handler, so a later scramble failure no longer calls LogLine after the run.
    SetScrambleFailureHandler({});
    return exitCode;
}

} // namespace tobrel
