// Saves a picture of the start window, of every page of the options window
// and of the example dialog into the folder given as the argument, for
// looking at the layout (run it under Xvfb or on a desktop). Not a test: it
// checks nothing.

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTabWidget>

#include "app/main_form.h"
#include "common/program_folder.h"
#include "options/display_form.h"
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

    // The example dialog with the tweet the default EEW template makes.
    tobrel::TDisplayForm displayForm(&form);
    displayForm.SetText("[緊急地震速報]18:17:02現在\r\n第7報(終)　3地域に警報\r\n"
                        "発生：18:16:12\r\n震源：福島県沖　37.30N 141.20E　60km\r\n"
                        "規模：M5.1　最大3\r\n予想：1.8　到達　-\r\n" +
                        folder.Path() + "/UpImages/Img0001.png");
    displayForm.show();
    QApplication::processEvents();
    displayForm.grab().save(output + "/example-dialog.png");
    return 0;
}
