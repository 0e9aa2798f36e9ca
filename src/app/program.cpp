#include "app/program.h"

#include <clocale>
#include <iostream>
#include <string_view>

#include <unistd.h>

#include <QApplication>
#include <QMessageBox>

#include "app/command_line.h"
#include "app/headless_program.h"
#include "cli/commands.h"
#include "app/main_form.h"
#include "app/program_icon.h"
#include "app/qt_translation.h"
#include "app/termination_signals.h"
#include "common/program_folder.h"
#include "common/scrambling.h"
#include "link/instance_lock.h"
#include "link/runtime_folder.h"
#include "options/display_form.h"
#include "options/options_form.h"

namespace tobrel {

int RunProgram(int argc, char* argv[], const std::string& installBinDir) {
    if (HandleInformationArgument(argc, argv, std::cout))
        return 0;
    if (IsCommand(argc, argv))
        return RunCommand(argc, argv, installBinDir);

    const bool headless = argc > 1 && argv[1] != nullptr && std::string_view(argv[1]) == "--headless";
    // Only the presence of a first, non-empty argument counts: it lets a
    // second instance run beside the first. The program without a display
    // never runs beside another.
    const bool hasArgument =
        !headless && argc > 1 && argv[1] != nullptr && argv[1][0] != '\0';

    const std::string runtimeFolder = RuntimeFolder().value_or(std::string());
    TInstanceLock instanceLock;
    if (!ShouldStart(instanceLock, runtimeFolder, hasArgument)) {
        const std::string owner = TInstanceLock::ReadOwner(runtimeFolder);
        std::cerr << "tobrel: another Tobrel runs on these settings"
                  << (owner.empty() ? std::string() : ": " + owner) << "\n";
        return headless ? RefusedStartStatus : 0;
    }
    if (headless)
        return RunHeadless(argc, argv, runtimeFolder, installBinDir, instanceLock);

    QApplication app(argc, argv);
    instanceLock.WriteOwner("tobrel (desktop, pid " + std::to_string(::getpid()) + ")\n");
    // QApplication takes the number format from the environment; tweets and
    // the thresholds on the conditions page always use a decimal point.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Tobrel"));
    QApplication::setWindowIcon(ProgramIcon());
    QApplication::setQuitOnLastWindowClosed(false);
    InstallQtTranslation(app);

    SetProgramFolders(TProgramFolders::ForExecutable(ReadExeDirFromProc(), installBinDir,
                                                     TFolderEnvironment::FromProcess()));
    SetScrambleFailureHandler([](const std::string& message) {
        QMessageBox::warning(nullptr, QStringLiteral("Tobrel"), QString::fromStdString(message));
    });

    int exitCode = 0;
    {
        // Created in this order and destroyed in reverse: the options window
        // stores its settings into the INI object before the main window
        // writes that object to the file.
        TMainForm mainForm(runtimeFolder);
        TOptionsForm optionsForm(mainForm.IniFile());
        TDisplayForm displayForm(&optionsForm);
        optionsForm.SetDisplayForm(&displayForm);

        mainForm.AttachLink(optionsForm.LinkTarget());
        QObject::connect(&mainForm, &TMainForm::ShowOptionsRequested, &optionsForm,
                         &TOptionsForm::ShowOptions);
        QObject::connect(&mainForm, &TMainForm::CloseRequested, &app,
                         [] { QCoreApplication::exit(0); });
        TTerminationSignals terminationSignals([] { QCoreApplication::exit(0); });

        mainForm.show();
        exitCode = QApplication::exec();
        optionsForm.SetDisplayForm(nullptr);
    }
    SetScrambleFailureHandler({});
    instanceLock.Release();
    return exitCode;
}

} // namespace tobrel
