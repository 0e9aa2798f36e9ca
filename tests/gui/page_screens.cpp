// Saves a picture of the start window, of every page of the options window
// and of the example dialog into the folder given as the argument, for
// looking at the layout (run it under Xvfb or on a desktop). Not a test: it
// checks nothing.

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTabWidget>

#include "app/main_form.h"
#include "bulletin/bulletin_options.h"
#include "bulletin/composer.h"
#include "bulletin/eew_list.h"
#include "bulletin/record.h"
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

    // The example dialog with the tweet the default EEW template makes of the
    // sample record, composed the way the "出力例" button composes it.
    tobrel::TFieldList list;
    tobrel::MakeList(*tobrel::ReadRecord(tobrel::SampleEewRecord), list,
                     tobrel::TEewListInputs{350, tobrel::DefaultGoogleMapsURL, folder.Path(),
                                            tobrel::SystemClock()});
    const tobrel::TComposedTweet tweet = tobrel::ComposeTemplate(
        tobrel::EewKindPrefix(0), tobrel::DefaultEewTemplate(), list);
    tobrel::TDisplayForm displayForm(&form);
    displayForm.SetText(tweet.Text + "\r\n" + tweet.ImageFile);
    displayForm.show();
    QApplication::processEvents();
    displayForm.grab().save(output + "/example-dialog.png");
    return 0;
}
