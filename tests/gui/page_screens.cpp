// Saves a picture of the start window and of every page of the options
// window into the folder given as the argument, for looking at the layout
// (run it under Xvfb or on a desktop). Not a test: it checks nothing.

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTabWidget>

#include "app/main_form.h"
#include "common/program_folder.h"
#include "options/options_form.h"
#include "settings/ini_file.h"
#include "temp_folder.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) {
        fprintf(stderr, "usage: page_screens OUTPUT-FOLDER\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(output);
    tobrel::test::TTempFolder folder;
    tobrel::SetExeDir(folder.Path());

    tobrel::TMainForm mainForm("");
    mainForm.show();
    QApplication::processEvents();
    mainForm.grab().save(output + "/start-window.png");

    tobrel::TOptionsForm form(mainForm.IniFile());
    form.ShowOptions();
    for (int i = 0; i < form.PageControl1->count(); ++i) {
        form.PageControl1->setCurrentIndex(i);
        QApplication::processEvents();
        form.grab().save(QStringLiteral("%1/page-%2.png").arg(output).arg(i + 1));
    }
    return 0;
}
