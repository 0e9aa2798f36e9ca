/*
 * Exercises the options window built on a settings file: its nine tabs and their start state, when
 * settings reach Tobrel.ini, authorisation and the tokens it stores, the intake timer that takes
 * records from the queue and posts them, posts to the further destinations, and messages a sibling
 * program sends through the main window. Tests that post start a local test service and point the
 * [Service] section at its host and CA file. Every request then goes there and can be inspected
 * afterwards. Each test gets a fresh program folder, and IniPath names the Tobrel.ini inside it.
 */
#include <memory>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include "app/main_form.h"
#include "bulletin/composer.h"
#include "bulletin/intake_queue.h"
#include "common/program_folder.h"
#include "link/link_protocol.h"
#include "link/link_socket.h"
#include "mastodon_stand_in.h"
#include "misskey_stand_in.h"
#include "options/authorization_page.h"
#include "options/conditions_page.h"
#include "options/configuration_requests.h"
#include "options/feed_page.h"
#include "options/feed_runner.h"
#include "options/log_page.h"
#include "options/options_form.h"
#include "options/posting_page.h"
#include "options/quake_info_page.h"
#include "options/template_pages.h"
#include "options/up_down.h"
#include "options/user_info_page.h"
#include "settings/ini_file.h"
#include "settings/service_settings.h"
#include "temp_folder.h"
#include "test_service.h"
#include "twitter/twitter_bot.h"

using namespace tobrel;
using tobrel::test::ReadWholeFile;
using tobrel::test::TProgramFolder;

class TOptionsFormTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TProgramFolder> FFolder;

    std::string IniPath() const { return FFolder->File("Tobrel.ini"); }

private slots:
    void init() { FFolder = std::make_unique<TProgramFolder>(); }
    void cleanup() { FFolder.reset(); }

    // TwitterApi "2" in [Posting] is what leaves RadioButton14 checked. Sheet numbers do not match
    // tab indices: index 6 holds TabSheet7 and index 7 holds TabSheet8.
    void NinePagesInOrderFirstSelected() {
        TIniFile ini(IniPath());
        ini.WriteString("Posting", "TwitterApi", "2");
        TOptionsForm form(&ini);
        QCOMPARE(form.windowTitle(), QStringLiteral("Tobrel"));
        // A fixed-size dialog frame.
        QVERIFY(form.windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(form.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
        const QStringList expected = {"ユーザ情報", "EEW",      "送信条件",
                                      "強震モニタ", "地震情報", "アプリ認証",
                                      "投稿設定",   "受信",     "ログ"};
        QCOMPARE(form.PageControl1->count(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(form.PageControl1->tabText(i), expected[i]);
        QCOMPARE(form.PageControl1->currentIndex(), 0);
        QVERIFY(!form.isVisible());
        // Every count shows its total before any edit.
        QCOMPARE(form.TabSheet2->CountLabel->text(), QStringLiteral("文字数: 133 /140"));
        QCOMPARE(form.TabSheet5->CountLabel->text(), QStringLiteral("文字数: 131 /140"));
        QCOMPARE(form.TabSheet9->QuakeInfoSheet->CountLabel->text(),
                 QStringLiteral("文字数: 136 /140"));
        QCOMPARE(form.TabSheet9->TsunamiInfoSheet->CountLabel->text(),
                 QStringLiteral("文字数: 108 /140"));
        // The posting page shows the [Posting] section as read.
        QCOMPARE(form.PageControl1->widget(6), static_cast<QWidget*>(form.TabSheet7));
        QVERIFY(form.TabSheet7->RadioButton14->isChecked());
        QCOMPARE(form.PageControl1->widget(7), static_cast<QWidget*>(form.TabSheet8));
        // Without Feed.ini no feed is started.
        QVERIFY(!form.FeedRunner->Running());
    }

    // An earlier run is simulated by a form on a first TIniFile followed by UpdateFile, so the
    // test starts from a full file. The second form's clock is fixed on 2026/12/13, the day given
    // as PostedDate below. Deleting the file means any later write recreates it, and each check
    // looks for that.
    void SettingsAreSavedWhenTheyChange() {
        const std::string path = IniPath();
        {
            // The file an earlier run left.
            TIniFile earlier(path);
            { TOptionsForm form(&earlier); }
            earlier.UpdateFile();
        }
        TIniFile ini(path);
        const TDateTime now = EncodeDateTime(2026, 12, 13, 9, 0, 0);
        TOptionsForm form(&ini, [now] { return now; });
        QVERIFY(QFile::remove(QString::fromStdString(path))); // any write shows

        // Hidden without a change: nothing is written.
        form.ShowOptions();
        form.hide();
        QVERIFY(!QFile::exists(QString::fromStdString(path)));

        // Hidden after a change: written, with the rules of the exit.
        form.ShowOptions();
        // The click turns EEW posting off, so the close writes EEWEnabled=0. The file then starts
        // with [MainForm] and no byte-order mark, since all its text fits CP932.
        QTest::mouseClick(form.TabSheet2->CheckBox5, Qt::LeftButton);
        form.close();
        QCOMPARE(TIniFile(path).ReadString("Contents", "EEWEnabled", ""), std::string("0"));
        QCOMPARE(ReadWholeFile(path).substr(0, 10), std::string("[MainForm]"));

        // A template edit is saved at once, while the window is open; a
        // character CP932 lacks makes the file UTF-8 with a mark, not "?".
        form.ShowOptions();
        form.TabSheet2->LiteralBox->setText(QStringLiteral("⚠テスト"));
        form.TabSheet2->AddLiteralButton->click();
        // EF BB BF is the UTF-8 byte-order mark; the body read back ends with the new literal in
        // brackets between commas.
        QCOMPARE(ReadWholeFile(path).substr(0, 3), std::string("\xEF\xBB\xBF"));
        QVERIFY(TIniFile(path).ReadString("Contents", "Body", "").ends_with(",[⚠テスト],"));
        QVERIFY(FFolder->InfoLog().find("UTF-8 with a byte-order mark") != std::string::npos);

        // "設定" saves the tokens it hands to the client.
        form.TabSheet1->AccessTokenBox->setText(QStringLiteral("typed-token"));
        form.TabSheet1->AccessTokenSecretBox->setText(QStringLiteral("typed-secret"));
        // The secret is stored enciphered, so it is checked through DecipherSecret.
        form.TabSheet1->Button23->click();
        TIniFile afterSet(path);
        QCOMPARE(afterSet.ReadString("MainForm", "AccessToken", ""), std::string("typed-token"));
        QCOMPARE(DecipherSecret(afterSet.ReadString("MainForm", "AccessTokenSecret", "")),
                 std::string("typed-secret"));

        // The posting policy's call after a counted post: the file and the
        // page's count at once.
        form.Posting().PostedDate = "20261213";
        form.Posting().PostedCount = 3;
        // SaveSettings writes the counters to the file and refreshes the posting page's label in
        // the same call.
        form.SaveSettings();
        QCOMPARE(TIniFile(path).ReadInteger("Posting", "PostedCount", 0), 3);
        QCOMPARE(form.TabSheet7->Label21->text(), QStringLiteral("本日の投稿: 3 件"));

        // The 受信 page's switch goes to Tobrel.ini when the page is saved,
        // and the next run shows it as it was left.
        QVERIFY(form.TabSheet8->FeedRunCheckBox->isChecked());
        // The switch starts ticked, and the click unticks it. Only FeedSaveButton writes it, and a
        // form built on a new TIniFile reads it back unticked. The empty error log covers every
        // write in this test.
        form.TabSheet8->FeedRunCheckBox->click();
        form.TabSheet8->FeedSaveButton->click();
        QCOMPARE(TIniFile(path).ReadString("Feed", "RunFeed", ""), std::string("0"));
        TIniFile next(path);
        TOptionsForm again(&next);
        QVERIFY(!again.TabSheet8->FeedRunCheckBox->isChecked());
        QCOMPARE(FFolder->ErrorLog(), std::string());
    }

    // SetOpenUrl swaps the browser call for one that reports success. Button9, Button10 and
    // Button11 then run the three steps, with the service's PIN typed in before the third. The
    // one-part template 報番号 turns SampleEewRecord into the status 第7報.
    void TokensOfStepThreeAreSavedAtOnce() {
        tobrel::test::TTestService service;
        TIniFile ini(IniPath());
        ini.WriteString("Service", "ApiHost", service.Host());
        ini.WriteString("Service", "WebHost", service.Host());
        ini.WriteString("Service", "CAFile", service.CAFile());
        ini.WriteString("Service", "ConsumerKey", service.Options().ConsumerKey);
        ini.WriteString("Service", "ConsumerSecret",
                        EncipherSecret(service.Options().ConsumerSecret));
        ini.WriteString("Posting", "TwitterApi", "1.1");
        TOptionsForm form(&ini);
        form.Options().EewTemplate = {"報番号"};
        // Records before the authorisation have nothing to go to: dropped.
        form.Queue().Push(SampleEewRecord);
        form.Queue().Push(SampleEewRecord);
        form.TabSheet4->SetOpenUrl([](const std::string&) { return true; });
        form.TabSheet4->Button9->click();
        form.TabSheet4->Button10->click();
        form.TabSheet4->Edit2->setText(QString::fromStdString(service.Options().Pin));
        form.TabSheet4->Button11->click();
        QCOMPARE(form.TwitterBot()->OAuthStep(), osAuthorized);
        TIniFile saved(IniPath());
        QCOMPARE(saved.ReadString("MainForm", "AccessToken", ""), service.AccessToken());
        QCOMPARE(DecipherSecret(saved.ReadString("MainForm", "AccessTokenSecret", "")),
                 service.AccessTokenSecret());
        // One line for the run of dropped records, and the next record is
        // posted at once, without a restart.
        QCOMPARE(form.TabSheet3->Text().count(QStringLiteral("投稿先がないため")), 1);
        QVERIFY(form.TabSheet3->Text().contains(
            QStringLiteral("Skip: 投稿先がないため 2 件の報を投稿しませんでした")));
        // The post must reach the service within 10 s of the push, through the now authorised
        // client, as a v1.1 status update.
        const std::size_t before = service.RequestCount();
        form.Queue().Push(SampleEewRecord);
        QTRY_COMPARE_WITH_TIMEOUT(service.RequestCount(), before + 1, 10000);
        QCOMPARE(QString::fromStdString(service.Requests().back().Path),
                 QStringLiteral("/1.1/statuses/update.json"));
        QCOMPARE(QString::fromStdString(service.Requests().back().Field("status")),
                 QStringLiteral("第7報"));
    }

    // The client starts authorised only with both an access token and a secret; either alone
    // counts as none.
    void IntakeTimerRunsOnlyWithBothTokens_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<bool>("served");
        QTest::newRow("none") << "" << "" << false;
        QTest::newRow("token only") << "token" << "" << false;
        QTest::newRow("secret only") << "" << "secret" << false;
        QTest::newRow("both") << "token" << "secret" << true;
    }
    void IntakeTimerRunsOnlyWithBothTokens() {
        QFETCH(QString, token);
        QFETCH(QString, secret);
        QFETCH(bool, served);
        TIniFile ini(IniPath());
        ini.WriteString("MainForm", "AccessToken", token.toStdString());
        ini.WriteString("MainForm", "AccessTokenSecret", EncipherSecret(secret.toStdString()));
        TOptionsForm form(&ini);
        QCOMPARE(form.TwitterBot()->OAuthStep(), served ? osAuthorized : osStart);
        // The intake timer sleeps while nothing waits.
        QVERIFY(!form.Timer1->isActive());
        // "取得" is for getting a token; with one in place it stays off, as do
        // the three steps, and "投稿" is on. Without one, only step 1 is on.
        QCOMPARE(form.TabSheet1->Button1->isEnabled(), !served);
        QCOMPARE(form.TabSheet4->Button9->isEnabled(), !served);
        QVERIFY(!form.TabSheet4->Button10->isEnabled());
        QVERIFY(!form.TabSheet4->Button11->isEnabled());
        QCOMPARE(form.TabSheet4->Button3->isEnabled(), served);
        // Type 7, 6 and 9 lines are taken out and dropped without a request.
        form.Queue().Push("7,a");
        form.Queue().Push("6,b");
        form.Queue().Push("9,c");
        // With a client, the pushes wake the timer, which drains the three lines and then stops.
        // Without one, the queue keeps none of them, so Dropped counts all 3 at once and the timer
        // never starts.
        if (served) {
            QVERIFY(form.Timer1->isActive());
            QTRY_COMPARE(form.Queue().Count(), 0u);
            QTRY_VERIFY(!form.Timer1->isActive());
        } else {
            // Nothing to post to: read and dropped as they come, not kept for later.
            QCOMPARE(form.Queue().Count(), 0u);
            QCOMPARE(form.Queue().Dropped(), 3u);
            QVERIFY(!form.Timer1->isActive());
        }
    }

    // A job due 5 s ahead starts the timer with more than 4000 ms left. A line pushed after it
    // pulls the next tick in to 250 ms or less, so the line is taken within a second and the job
    // stays queued, leaving Count at 1. The timer stays armed for the job, which runs within 8 s;
    // with nothing left waiting, the timer stops.
    void ALineDoesNotWaitBehindAWaitingRetry() {
        TIniFile ini(IniPath());
        ini.WriteString("MainForm", "AccessToken", "token");
        ini.WriteString("MainForm", "AccessTokenSecret", EncipherSecret("secret"));
        TOptionsForm form(&ini);
        bool retried = false;
        form.Queue().PushJob([&retried] { retried = true; },
                             TBootClock::now() + std::chrono::seconds(5));
        QVERIFY(form.Timer1->isActive());
        QVERIFY(form.Timer1->remainingTime() > 4000);
        form.Queue().Push("7,a");
        QVERIFY(form.Timer1->remainingTime() <= 250);
        QTRY_COMPARE_WITH_TIMEOUT(form.Queue().Count(), 1u, 1000);
        QVERIFY(!retried);
        // The retry's own time still comes.
        QVERIFY(form.Timer1->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(retried, 8000);
        QVERIFY(!form.Timer1->isActive());
    }

    // The configuration request is answered after 1500 ms. The record pushed at 100 ms must be
    // posted before that answer, and the request snapshot taken at 1000 ms shows whether it was.
    void RecordIsPostedWhileTheClientIsBusy() {
        tobrel::test::TTestService service;
        tobrel::test::TAnswer slow;
        slow.Kind = tobrel::test::TAnswer::akDelay;
        slow.DelayMs = 1500;
        service.SetAnswer("/1.1/help/configuration.json", slow);

        TIniFile ini(IniPath());
        ini.WriteString("MainForm", "AccessToken", service.AccessToken());
        ini.WriteString("MainForm", "AccessTokenSecret", EncipherSecret(service.AccessTokenSecret()));
        ini.WriteString("Service", "ApiHost", service.Host());
        ini.WriteString("Service", "CAFile", service.CAFile());
        ini.WriteString("Service", "ConsumerKey", service.Options().ConsumerKey);
        ini.WriteString("Service", "ConsumerSecret",
                        EncipherSecret(service.Options().ConsumerSecret));
        ini.WriteString("Posting", "TwitterApi", "1.1");
        TOptionsForm form(&ini);
        form.Options().EewTemplate = {"報番号"};

        // A record arrives while "Configuration" waits for the slow service:
        // it goes out at once beside it, neither refused nor held back.
        QTimer::singleShot(100, &form, [&form] { form.Queue().Push(SampleEewRecord); });
        std::vector<std::string> pathsWhileBusy;
        QTimer::singleShot(1000, &form, [&] {
            for (const auto& request : service.Requests())
                pathsWhileBusy.push_back(request.Path);
        });
        // The checks after this call need both single shots to have fired during it, so the call
        // keeps the event loop running while it waits for the slow answer.
        form.ConfigurationRequests->Button22Click();
        // The slow answer came at 1.5 s; the post had gone out before.
        QCOMPARE(pathsWhileBusy.size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(pathsWhileBusy[0]),
                 QStringLiteral("/1.1/statuses/update.json"));
        // Two requests in all: the post first, then the configuration request, and no error log
        // was written.
        QTRY_COMPARE_WITH_TIMEOUT(service.RequestCount(), 2u, 20000);
        const auto requests = service.Requests();
        QCOMPARE(QString::fromStdString(requests[0].Field("status")), QStringLiteral("第7報"));
        QCOMPARE(QString::fromStdString(requests[1].Path),
                 QStringLiteral("/1.1/help/configuration.json"));
        QVERIFY(!QFile::exists(QString::fromStdString(FFolder->File("TobrelError.log"))));
    }

    // Both further destinations are enabled, pointed at the test service's host and given
    // enciphered tokens, while X has no tokens at all.
    void ManualPostReachesEveryEnabledFurtherDestination() {
        tobrel::test::TTestService service;
        tobrel::test::TMisskeyStandIn misskey(service);
        tobrel::test::TMastodonStandIn mastodon(service);
        TIniFile ini(IniPath());
        ini.WriteString("Service", "ApiHost", service.Host());
        ini.WriteString("Service", "CAFile", service.CAFile());
        for (const char* section : {"Misskey", "Mastodon"}) {
            ini.WriteString(section, "Enabled", "1");
            ini.WriteString(section, "Host", service.Host());
        }
        ini.WriteString("Misskey", "Token", EncipherSecret(misskey.Token()));
        ini.WriteString("Mastodon", "Token", EncipherSecret(mastodon.Token()));
        TOptionsForm form(&ini);
        // X has no tokens: "投稿" serves the further destinations alone.
        QCOMPARE(form.TwitterBot()->OAuthStep(), osStart);
        QVERIFY(form.TabSheet4->Button3->isEnabled());
        form.TabSheet4->Memo2->setPlainText(QStringLiteral("手動の投稿"));
        form.TabSheet4->Button3->click();
        QCOMPARE(misskey.Notes().size(), 1u);
        QCOMPARE(mastodon.Statuses().size(), 1u);
        QCOMPARE(QString::fromStdString(misskey.Notes()[0]["text"].get<std::string>()),
                 QStringLiteral("手動の投稿"));
        // No request may go to an X API path, v1.1 or v2.
        for (const auto& request : service.Requests())
            QVERIFY(!request.Path.starts_with("/1.1/") && !request.Path.starts_with("/2/"));
        // A manual post is not counted.
        QCOMPARE(form.Posting().PostedCount, 0);

        // Both switched off: nothing left to post to.
        form.TabSheet7->AccountRow("Misskey")->setCheckState(2, Qt::Unchecked);
        form.TabSheet7->AccountRow("Mastodon")->setCheckState(2, Qt::Unchecked);
        // Column 2 of each account row holds its switch; with both off and no X tokens, 投稿 is
        // disabled.
        QVERIFY(!form.TabSheet4->Button3->isEnabled());
    }

    // The form's changes are stored into the TIniFile it was given when the form is destroyed, so
    // the checks read that same object after the form is gone. The window opens at the stored Left
    // and Top, 321 and 123.
    void DestructionStoresTheRunIntoTheSettings() {
        TIniFile ini(IniPath());
        ini.WriteString("MainForm", "Left", "321");
        ini.WriteString("MainForm", "Top", "123");
        {
            TOptionsForm form(&ini);
            QCOMPARE(form.pos(), QPoint(321, 123));
            QVERIFY(form.TabSheet6->RadioButton12->isChecked());
            // The user takes the own conditions and raises the magnitude.
            QRadioButton* own = form.TabSheet6->RadioButton11;
            // The click is aimed 8 pixels from the left edge at half height, inside the button.
            QTest::mouseClick(own, Qt::LeftButton, {}, QPoint(8, own->height() / 2));
            form.TabSheet6->UpDown2->StepUp();
            form.TabSheet1->SetTokens("token-of-this-run", "secret-of-this-run");
        }
        QCOMPARE(ini.ReadString("MainForm", "Left", ""), std::string("321"));
        QCOMPARE(ini.ReadString("MainForm", "UseSenvikCondition", ""), std::string("0"));
        QCOMPARE(ini.ReadString("MainForm", "ConMagValue", ""), std::string("11"));
        QCOMPARE(ini.ReadString("MainForm", "AccessToken", ""), std::string("token-of-this-run"));
        // The secret goes into the file enciphered, so only that it is present and differs from
        // what was typed is checked.
        const std::string stored = ini.ReadString("MainForm", "AccessTokenSecret", "");
        QVERIFY(!stored.empty());
        QVERIFY(stored != "secret-of-this-run");
        QCOMPARE(ini.ReadString("Contents", "EEWEnabled", ""), std::string("1"));
    }

    // The options window shares the main window's settings file, and AttachLink routes the main
    // window's sibling messages to the options window's target.
    void SiblingMessagesReachTheOptionsWindow() {
        // The windows wired as the program wires them, with the socket in the
        // test's folder.
        TMainForm mainForm(FFolder->Path());
        TOptionsForm form(mainForm.IniFile());
        mainForm.AttachLink(form.LinkTarget());
        QVERIFY(mainForm.LinkOpen());

        const std::string socketPath = FFolder->File(LinkSocketName);
        TLinkSender sender;
        std::string error;
        // Intensity 7.0 (14) in the high half, magnitude 4.0 (8) in the low
        // half; the magnitude test on.
        QVERIFY(sender.Send(socketPath, {WM_LINK_POPUP, (14u << 16) | 8u, 2}, error));
        QVERIFY(sender.Send(socketPath, {WM_LINK_AREACODE, 456, 0}, error));
        QVERIFY(sender.Send(socketPath, {WM_LINK_SHOW, 0, 0}, error));

        // WM_LINK_SHOW is sent last; once the window is visible, the checks expect the popup and
        // area code to have been applied too.
        QTRY_VERIFY(form.isVisible());
        QCOMPARE(form.TabSheet6->Edit8->text(), QStringLiteral("4.0"));
        QCOMPARE(form.TabSheet6->Edit7->text(), QStringLiteral("7.0"));
        QVERIFY(form.TabSheet6->CheckBox13->isChecked());
        QCOMPARE(form.Conditions().Self().Mag, 10);
        QCOMPARE(form.Options().CurrentAreaCode, 456);
        const QStringList lines = form.TabSheet3->Text().split(QLatin1Char('\n'));
        // The popup line comes from AddMemoLine and has no stamp; the area code and show lines
        // come from OutputMemo and carry one.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("Popup Conditions Received"));
        QVERIFY(lines[1].endsWith(QStringLiteral(" - AreaCode: 456")));
        QVERIFY(lines[2].endsWith(QStringLiteral(" - Show")));
    }

    // Left -30000 and Top 40000 lie off any screen; ShowOptions moves the window so its centre
    // falls on one.
    void PositionOffEveryScreenIsCentredWhenShown() {
        TIniFile ini(IniPath());
        ini.WriteString("MainForm", "Left", "-30000");
        ini.WriteString("MainForm", "Top", "40000");
        TOptionsForm form(&ini);
        form.ShowOptions();
        QVERIFY(QGuiApplication::screenAt(form.geometry().center()));
    }

    // close only hides the window, and ShowOptions shows it again; equal minimum and maximum sizes
    // keep it from being resized.
    void ClosingOnlyHides() {
        TIniFile ini(IniPath());
        TOptionsForm form(&ini);
        form.PageControl1->setCurrentIndex(5);
        form.ShowOptions();
        QVERIFY(form.isVisible());
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QVERIFY(form.close());
        QVERIFY(!form.isVisible());
        form.ShowOptions();
        QVERIFY(form.isVisible());
    }

    // LinkTarget hands out callbacks into the log page and the form. CurrentAreaCode points at the
    // form's own option, so a write through it shows in Options at once.
    void LinkTargetReachesThePages() {
        TIniFile ini(IniPath());
        TOptionsForm form(&ini);
        TSiblingLinkTarget target = form.LinkTarget();
        target.OutputMemo("Show");
        target.AddMemoLine("Popup Conditions Received");
        const QString text = form.TabSheet3->Text();
        QVERIFY(text.endsWith(QStringLiteral(" - Show\nPopup Conditions Received")));
        *target.CurrentAreaCode = 456;
        QCOMPARE(form.Options().CurrentAreaCode, 456);
        target.ShowOptions();
        QVERIFY(form.isVisible());
    }
};

QTEST_MAIN(TOptionsFormTest)
#include "options_form_test.moc"
