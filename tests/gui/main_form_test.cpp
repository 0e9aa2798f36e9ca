/*
 * Drives the small start window: its fixed look, the timer that hides it to the tray with a single
 * balloon, the tray menu and the signals it raises, the start-at-login entry, messages a sibling
 * program sends through the local socket, and writing the settings file when the window is
 * destroyed. Each test runs in a fresh program folder, which also serves as the runtime folder for
 * the link. XDG_CONFIG_HOME points into that folder so the autostart entry never touches the
 * user's own configuration.
 */
#include <filesystem>
#include <memory>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QtTest>

#include <unistd.h>

#include "app/main_form.h"
#include "app/tray_icon.h"
#include "bulletin/intake_queue.h"
#include "common/program_folder.h"
#include "link/link_protocol.h"
#include "link/link_socket.h"
#include "link/mmfile_string_list.h"
#include "settings/ini_file.h"
#include "temp_folder.h"

using namespace tobrel;
using tobrel::test::ReadWholeFile;
using tobrel::test::TProgramFolder;

class TMainFormTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TProgramFolder> FFolder;

private slots:
    void init() {
        FFolder = std::make_unique<TProgramFolder>();
        // The start-at-login entry goes to a configuration folder of the test's own.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(FFolder->File("config")));
    }
    void cleanup() {
        qunsetenv("XDG_CONFIG_HOME");
        FFolder.reset();
    }

    // The window is 202 by 65, frameless and white, with the 48-pixel image at the top left and
    // the two labels to its right, Label2 at y 22 above Label1 at y 41.
    void StartWindowLook() {
        TMainForm form("");
        QCOMPARE(form.windowTitle(), QStringLiteral("TobrelForSenvik"));
        QCOMPARE(form.size(), QSize(202, 65));
        QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(form.palette().color(QPalette::Window), QColor(Qt::white));

        auto* image1 = form.findChild<QLabel*>(QStringLiteral("Image1"));
        QVERIFY(image1);
        QCOMPARE(image1->geometry(), QRect(8, 8, 48, 48));
        QVERIFY(!image1->pixmap().isNull());

        auto* label1 = form.findChild<QLabel*>(QStringLiteral("Label1"));
        QVERIFY(label1);
        QCOMPARE(label1->text(), QStringLiteral("Tobrel for Senvik"));
        QCOMPARE(label1->pos(), QPoint(62, 41));
        QVERIFY(label1->font().bold());
        QCOMPARE(label1->font().pixelSize(), 13);
        auto* label2 = form.findChild<QLabel*>(QStringLiteral("Label2"));
        QVERIFY(label2);
        QCOMPARE(label2->pos(), QPoint(62, 22));
        QVERIFY(!label2->text().isEmpty());
        // Both labels fit inside the window.
        QVERIFY(form.rect().contains(label1->geometry()));
        QVERIFY(form.rect().contains(label2->geometry()));
    }

    // Timer1Timer is called directly instead of waiting out the 3000 ms. TheFirst is true until
    // the first hide, which clears it, so a later HideToTray leaves the balloon count at one.
    void HidesToTrayOnceWithOneBalloon() {
        TMainForm form("");
        form.show();
        QVERIFY(form.Timer1()->isActive());
        QCOMPARE(form.Timer1()->interval(), 3000);
        QVERIFY(form.TheFirst());

        form.Timer1Timer();
        QVERIFY(!form.isVisible());
        QVERIFY(!form.Timer1()->isActive());
        QVERIFY(form.TrayIcon1()->Visible());
        QCOMPARE(form.TrayIcon1()->BalloonCount(), 1);
        QVERIFY(!form.TheFirst());

        // A later hide shows no further balloon.
        form.HideToTray();
        QCOMPARE(form.TrayIcon1()->BalloonCount(), 1);
    }

    // N4 writes or removes config/autostart/tobrel.desktop under XDG_CONFIG_HOME, with an Exec
    // line naming the running program's path. The tick is read back from that file when the menu
    // is about to show and when a window is built, so a file made by hand ticks both the open
    // window and a new one.
    void StartAtLoginWritesAndRemovesTheAutostartEntry() {
        const std::string entry = FFolder->File("config/autostart/tobrel.desktop");
        TMainForm form("");
        QAction* n4 = form.TrayIcon1()->N4();
        QCOMPARE(n4->objectName(), QStringLiteral("N4"));
        QVERIFY(!n4->isChecked());

        n4->trigger(); // ticks it
        QVERIFY(n4->isChecked());
        const std::string text = ReadWholeFile(entry);
        const std::string exec =
            "\nExec=" + QCoreApplication::applicationFilePath().toStdString() + "\n";
        QVERIFY2(text.find(exec) != std::string::npos, text.c_str());

        n4->trigger(); // unticks it
        QVERIFY(!n4->isChecked());
        QVERIFY(!std::filesystem::exists(entry));

        // The tick follows the file whenever the menu opens.
        tobrel::test::WriteWholeFile(FFolder->File("config/autostart/tobrel.desktop"), "x");
        emit form.TrayIcon1()->PopupMenu1()->aboutToShow();
        QVERIFY(n4->isChecked());
        TMainForm second("");
        QVERIFY(second.TrayIcon1()->N4()->isChecked());

        // A folder that cannot be written leaves the tick off and says why.
        std::filesystem::remove_all(FFolder->File("config"));
        tobrel::test::WriteWholeFile(FFolder->File("config"), "a file in the way");
        emit form.TrayIcon1()->PopupMenu1()->aboutToShow();
        // Writing the entry now fails, so the tick falls back off and the failure is logged under
        // TMainForm.N4Click:.
        n4->trigger();
        QVERIFY(!n4->isChecked());
        QVERIFY(FFolder->ErrorLog().find("TMainForm.N4Click:") != std::string::npos);
    }

    // Minimizing takes the same path as the timer: the window hides at once, the timer stops and
    // the one balloon shows. QTRY_VERIFY polls because the state change reaches the window through
    // the event loop.
    void MinimizingTheStartWindowHidesItAtOnce() {
        TMainForm form("");
        form.show();
        form.setWindowState(Qt::WindowMinimized);
        QTRY_VERIFY(!form.isVisible());
        QVERIFY(!form.Timer1()->isActive());
        QVERIFY(form.TrayIcon1()->Visible());
        QCOMPARE(form.TrayIcon1()->BalloonCount(), 1);
    }

    // The menu holds four entries, the separator included. The options entry emits
    // ShowOptionsRequested; the exit entry and any other close of the window emit CloseRequested,
    // which is why that count reaches two.
    void TrayMenuItemsAndWhatTheyAsk() {
        TMainForm form("");
        const QList<QAction*> actions = form.TrayIcon1()->PopupMenu1()->actions();
        QCOMPARE(actions.size(), 4);
        QCOMPARE(actions[0]->text(), QStringLiteral("設定"));
        QCOMPARE(actions[1]->text(), QStringLiteral("ログイン時に起動"));
        QVERIFY(actions[1]->isCheckable());
        QVERIFY(actions[2]->isSeparator());
        QCOMPARE(actions[3]->text(), QStringLiteral("終了"));

        QSignalSpy showSpy(&form, &TMainForm::ShowOptionsRequested);
        QSignalSpy closeSpy(&form, &TMainForm::CloseRequested);
        actions[0]->trigger();
        QCOMPARE(showSpy.count(), 1);
        QCOMPARE(closeSpy.count(), 0);
        actions[3]->trigger();
        QCOMPARE(closeSpy.count(), 1);
        // Closing the window any other way ends the program too.
        form.show();
        QVERIFY(form.close());
        QCOMPARE(closeSpy.count(), 2);

        // A click on the icon and a click on the balloon open the options
        // window too; the context-menu click does not.
        auto* icon = form.findChild<QSystemTrayIcon*>(QStringLiteral("TrayIcon1"));
        QVERIFY(icon);
        emit icon->activated(QSystemTrayIcon::Trigger);
        emit icon->messageClicked();
        emit icon->activated(QSystemTrayIcon::Context);
        // One show from the menu, one from the Trigger activation and one from the balloon click
        // make three; the Context activation adds none.
        QCOMPARE(showSpy.count(), 3);
    }

    // The writer opens the block before the window is built, so the window finds it. WM_LINK_CLOSE
    // is sent last, so waiting for CloseRequested lets the earlier datagrams be handled first.
    void SiblingMessagesArriveThroughTheSocket() {
        // The temporary folder is the runtime folder: the block and the
        // socket the window uses are both in it.
        TMMFileStringList writer(true, false, MMFBlockPath(FFolder->Path(), false));
        QVERIFY(writer.HasBlock());
        TMainForm form(FFolder->Path());
        QVERIFY(form.LinkOpen());

        TIntakeQueue queue;
        int areaCode = 350;
        QStringList memo;
        TSiblingLinkTarget target;
        target.Queue = &queue;
        target.CurrentAreaCode = &areaCode;
        target.OutputMemo = [&memo](const std::string& text) {
            memo << QString::fromStdString(text);
        };
        form.AttachLink(target);
        QSignalSpy closeSpy(&form, &TMainForm::CloseRequested);

        writer.Add("0,20140413181612,7,1");
        writer.Add("5,20140417210548,1,2.5");
        const std::string socketPath = FFolder->File(LinkSocketName);
        TLinkSender sender;
        std::string error;
        // WM_LINK_AREACODE stores its first value through CurrentAreaCode and logs it.
        // WM_LINK_DATA moves both lines waiting in the block into the queue and logs Received.
        QVERIFY(sender.Send(socketPath, {WM_LINK_AREACODE, 999, 0}, error));
        QVERIFY(sender.Send(socketPath, {WM_LINK_DATA, 0, 0}, error));
        // A datagram of the wrong size is dropped; the next one still counts.
        const char junk[23] = {};
        QVERIFY(sender.SendRaw(socketPath, junk, sizeof junk, error));
        QVERIFY(sender.Send(socketPath, {WM_LINK_CLOSE, 0, 0}, error));

        QTRY_COMPARE(closeSpy.count(), 1);
        QCOMPARE(areaCode, 999);
        // The lines come out in the order they were added, and the junk datagram left no memo
        // line.
        QCOMPARE(queue.Count(), 2u);
        QCOMPARE(queue.Pop(), std::string("0,20140413181612,7,1"));
        QCOMPARE(memo, QStringList({"AreaCode: 999", "Received", "Close"}));
    }

    void DestructionWritesTheSettingsFile() {
        const std::string iniPath = FFolder->File("Tobrel.ini");
        {
            TMainForm form("");
            QVERIFY(form.IniFile());
            form.IniFile()->WriteString("MainForm", "AccessToken", "abc");
        }
        // The settings written on destruction use CRLF line ends.
        QVERIFY(ReadWholeFile(iniPath).find("AccessToken=abc\r\n") != std::string::npos);
    }

    // A directory standing at Tobrel.ini makes the write fail; the failure is logged under
    // TMainForm.FormDestroy: and the directory is left in place.
    void SettingsFileThatCannotBeWrittenIsLogged() {
        // A folder where the settings file should be: it is never replaced.
        QVERIFY(QDir().mkpath(QString::fromStdString(FFolder->File("Tobrel.ini"))));
        {
            TMainForm form("");
            form.IniFile()->WriteString("MainForm", "Left", "1");
        }
        QVERIFY(QFileInfo(QString::fromStdString(FFolder->File("Tobrel.ini"))).isDir());
        QVERIFY(ReadWholeFile(FFolder->File("TobrelError.log")).find("TMainForm.FormDestroy:") !=
                std::string::npos);
    }
};

QTEST_MAIN(TMainFormTest)
#include "main_form_test.moc"
