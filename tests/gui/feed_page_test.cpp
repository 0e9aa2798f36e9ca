// The "受信" page against a Feed.ini of its own, and the runner against
// small stand-in programs.
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>

#include <sys/stat.h>

#include <QCheckBox>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "common/eew_areas.h"
#include "common/program_folder.h"
#include "common/scrambling.h"
#include "feed/feed_lock.h"
#include "feed/feed_settings.h"
#include "feed/feed_status.h"
#include "options/feed_control.h"
#include "options/feed_page.h"
#include "options/feed_runner.h"
#include "settings/ini_file.h"
#include "settings/service_settings.h"
#include "temp_folder.h"

using namespace tobrel;
using tobrel::test::TTempFolder;

namespace {

// Reads the file's bytes unchanged; a file that cannot be opened yields an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Parses the bundled area table and discards its problem list; the full list has 188 rows.
std::vector<TEewArea> Areas() {
    std::vector<std::string> problems;
    return ParseEewAreas(ReadAll(TOBREL_RESOURCES "/eew_areas.csv"), problems);
}

// Item texts in row order.
QStringList Items(const QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

} // namespace

class TFeedPageTest : public QObject {
    Q_OBJECT

  private:
    // Created anew in init and removed in cleanup, so each test starts with no Feed.ini.
    std::unique_ptr<TTempFolder> FFolder;
    // One entry per SetApplied call, holding its chosen argument; FRunFeed holds the runFeed
    // argument of the same call.
    std::vector<bool> FApplied;
    std::vector<bool> FRunFeed;

    std::string IniPath() const { return FFolder->File("Feed.ini"); }

    // Each page reads IniPath() when built, so a second page shows what the first one saved. The
    // applied callback returns an empty string every time.
    std::unique_ptr<TFeedPage> MakePage(TFeedPage::TStatusSource status = {}) {
        auto page = std::make_unique<TFeedPage>(IniPath(), Areas(), std::move(status));
        page->SetApplied([this](bool runFeed, bool chosen) {
            FRunFeed.push_back(runFeed);
            FApplied.push_back(chosen);
            return std::string();
        });
        return page;
    }

    // A runner of a stand-in feed (a shell command) in the test's folder.
    std::unique_ptr<TFeedRunner> MakeRunner(const std::string& command, QStringList& log) {
        // Runs the command through /bin/sh -c in the test folder and appends each log text to the
        // caller's list.
        return std::make_unique<TFeedRunner>(
            "/bin/sh", std::vector<std::string>{"-c", command}, FFolder->Path(),
            [&log](const std::string& text) { log << QString::fromStdString(text); });
    }

    // Settings problems become warnings rather than failures, so the checks compare values only.
    TFeedSettings ReadBack() {
        std::vector<std::string> problems;
        const TFeedSettings settings = ReadFeedSettings(TIniFile(IniPath()), problems);
        for (const std::string& problem : problems)
            qWarning("%s", problem.c_str());
        return settings;
    }

  private slots:
    void init() {
        FFolder = std::make_unique<TTempFolder>();
        FApplied.clear();
        FRunFeed.clear();
    }
    void cleanup() { FFolder.reset(); }

    // Saving writes Feed.ini with mode 0600, source wolfx, the site and area code 220. It then
    // calls the applied callback once with runFeed true and chosen true.
    void WolfxWithAPlaceWritesFeedIni() {
        auto page = MakePage();
        page->show();
        page->FeedChoice("wolfx")->click();
        QTest::keyClicks(page->FeedLatitudeBox, "38.27");
        QTest::keyClicks(page->FeedLongitudeBox, "140.87");
        page->FeedAreaSearchBox->setText(QStringLiteral("宮城県北部"));
        // The search text names exactly one area, and selecting row 0 sets the area label with its
        // code 220.
        QCOMPARE(page->FeedAreaList->count(), 1);
        page->FeedAreaList->setCurrentRow(0);
        QCOMPARE(page->FeedAreaLabel->text(), QStringLiteral("地域: 宮城県北部 (220)"));
        page->FeedSaveButton->click();

        QCOMPARE(page->FeedMessageLabel->text(), QStringLiteral("保存しました"));
        struct stat info {};
        QCOMPARE(::stat(IniPath().c_str(), &info), 0);
        // Masking with 0777 keeps only the permission bits.
        QCOMPARE(info.st_mode & 0777, 0600u);
        const TFeedSettings settings = ReadBack();
        QCOMPARE(settings.Source, TFeedSettings::fsWolfx);
        QVERIFY(settings.Site);
        QCOMPARE(settings.Site->Latitude, 38.27);
        QCOMPARE(settings.Site->Longitude, 140.87);
        QCOMPARE(settings.AreaCode, 220);
        QCOMPARE(FApplied, std::vector<bool>{true});
        QCOMPARE(FRunFeed, std::vector<bool>{true}); // Tobrel runs it unless told otherwise

        // A new page shows what is stored; "なし" stops the feed.
        auto again = MakePage();
        QVERIFY(again->FeedChoice("wolfx")->isChecked());
        QCOMPARE(again->FeedLatitudeBox->text(), QStringLiteral("38.27"));
        QCOMPARE(again->FeedAreaLabel->text(), QStringLiteral("地域: 宮城県北部 (220)"));
        again->FeedSourceNone->click();
        again->FeedSaveButton->click();
        QCOMPARE(ReadBack().Source, TFeedSettings::fsNone);
        QCOMPARE(FApplied, (std::vector<bool>{true, false}));

        // The user unit's way: the source stays, Tobrel's switch goes off.
        again->SetRunFeed(true);
        again->FeedChoice("wolfx")->click();
        again->FeedRunCheckBox->click();
        again->FeedSaveButton->click();
        QCOMPARE(ReadBack().Source, TFeedSettings::fsWolfx);
        QCOMPARE(FApplied, (std::vector<bool>{true, false, true}));
        QCOMPARE(FRunFeed, (std::vector<bool>{true, true, false}));
        QVERIFY(!again->FeedRunCheckBox->isChecked()); // kept after the save
    }

    // Choosing dmdata enables a password-mode key box. Saving without a key is refused with a
    // message and no applied call. A saved key is scrambled: the file lacks the plain text, but
    // DecipherSecret restores it. Afterwards the box is empty with a placeholder, and a save with
    // it empty keeps the stored value byte for byte.
    void TheApiKeyIsStoredScrambled() {
        auto page = MakePage();
        page->show();
        page->FeedChoice("dmdata")->click();
        QVERIFY(page->FeedApiKeyBox->isEnabled());
        QCOMPARE(page->FeedApiKeyBox->echoMode(), QLineEdit::Password);
        page->FeedSaveButton->click(); // no key yet
        QCOMPARE(page->FeedMessageLabel->text(), QStringLiteral("DM-D.S.S には API キーが必要です"));
        QVERIFY(FApplied.empty());

        QTest::keyClicks(page->FeedApiKeyBox, "AKe.secret-123");
        page->FeedSaveButton->click();
        const std::string file = ReadAll(IniPath());
        QVERIFY(file.find("secret-123") == std::string::npos);
        const std::string stored = TIniFile(IniPath()).ReadString("DMData", "ApiKey", "");
        QCOMPARE(DecipherSecret(stored), std::string("AKe.secret-123"));
        QCOMPARE(ReadBack().ApiKey, std::string("AKe.secret-123"));
        // The box never shows it again.
        QVERIFY(page->FeedApiKeyBox->text().isEmpty());
        QCOMPARE(page->FeedApiKeyBox->placeholderText(),
                 QStringLiteral("保存済み（変えるときだけ入力）"));
        page->FeedSaveButton->click(); // saved again without typing: kept
        QCOMPARE(TIniFile(IniPath()).ReadString("DMData", "ApiKey", ""), stored);
    }

    // Each choice saves its roads as [Feed] Sources, and the first one an
    // older feed can run as [Feed] Source; a new page shows it chosen. The
    // choices with DM-D.S.S ask for the key, the others leave its box off.
    void EachChoiceSavesItsRoads() {
        // p2pquake alone is the one row that writes no Source key.
        const struct {
            const char* Sources;
            const char* Source; // "" : no Source key
        } choices[] = {
            {"wolfx,p2pquake", "wolfx"},
            {"wolfx", "wolfx"},
            {"p2pquake", ""},
            {"dmdata", "dmdata"},
            {"dmdata,wolfx", "dmdata"},
            {"dmdata,p2pquake", "dmdata"},
            {"dmdata,wolfx,p2pquake", "dmdata"},
        };
        auto page = MakePage();
        page->show();
        // The page offers exactly one radio button per table row.
        QCOMPARE(page->FeedRoadChoices.size(), std::size(choices));
        for (const auto& choice : choices) {
            // Every dmdata row lists dmdata first, so starts_with picks out exactly those rows.
            const bool dmdata = std::string(choice.Sources).starts_with("dmdata");
            // Removing the file and calling Refresh gives each row a clean start, so a key stored
            // for an earlier row cannot satisfy a dmdata row.
            QFile::remove(QString::fromStdString(IniPath()));
            page->Refresh();
            QRadioButton* button = page->FeedChoice(choice.Sources);
            QVERIFY2(button && !button->isHidden(), choice.Sources);
            button->click();
            QCOMPARE(page->FeedApiKeyBox->isEnabled(), dmdata);
            page->FeedSaveButton->click();
            if (dmdata) {
                QCOMPARE(page->FeedMessageLabel->text(),
                         QStringLiteral("DM-D.S.S には API キーが必要です"));
                // The refused save writes nothing at all.
                QVERIFY(!QFile::exists(QString::fromStdString(IniPath())));
                QTest::keyClicks(page->FeedApiKeyBox, "AKe.key");
                page->FeedSaveButton->click();
            }
            QCOMPARE(page->FeedMessageLabel->text(), QStringLiteral("保存しました"));
            const TIniFile ini(IniPath());
            QCOMPARE(ini.ReadString("Feed", "Sources", ""), std::string(choice.Sources));
            QCOMPARE(ini.ReadString("Feed", "Source", ""), std::string(choice.Source));
            // The Source key must exist exactly when the table's Source string is not empty.
            QCOMPARE(ini.ValueExists("Feed", "Source"), *choice.Source != 0);
            QCOMPARE(FeedSourcesValue(ReadBack().Sources), std::string(choice.Sources));
            auto again = MakePage();
            QVERIFY2(again->FeedChoice(choice.Sources)->isChecked(), choice.Sources);
            QVERIFY(again->FeedSourceOther->isHidden());
        }
        // Every row's save reports chosen as true.
        QCOMPARE(FApplied, std::vector<bool>(std::size(choices), true));
        // The label says how many sockets DM-D.S.S gets.
        QCOMPARE(page->FeedChoice("dmdata,wolfx")->text(),
                 QStringLiteral("DM-D.S.S（2 本）と Wolfx"));
        // With one endpoint listed in [DMData], the dmdata label says 1 socket instead of 2.
        std::ofstream(IniPath()) << "[DMData]\r\nEndpoints=ws-osaka.api.dmdata.jp\r\n";
        page->Refresh();
        QCOMPARE(page->FeedChoice("dmdata")->text(), QStringLiteral("DM-D.S.S（1 本）"));
    }

    // A list of Feed.ini's own that is none of the choices is shown as such
    // and kept when the page saves something else; once another choice is
    // saved, it is gone from the page.
    void AHandWrittenListIsKept() {
        // Each list is reordered, mixed or spaced. kept is its normalized form from
        // ParseFeedSources and FeedSourcesValue, so the spaced list is saved without its spaces. A
        // stored key keeps the dmdata lists valid on save.
        for (const char* sources : {"p2pquake,wolfx", "wolfx,dmdata", "p2pquake, dmdata ,wolfx"}) {
            std::ofstream(IniPath())
                << "[Feed]\r\nSources=" << sources << "\r\n[Location]\r\nAreaCode=220\r\n";
            TIniFile ini(IniPath());
            StoreApiKey(ini, "AKe.key");
            ini.UpdateFile();
            const std::string kept = FeedSourcesValue(ParseFeedSources(sources, nullptr));
            auto page = MakePage();
            page->show();
            QVERIFY2(page->FeedSourceOther->isChecked() && !page->FeedSourceOther->isHidden(),
                     sources);
            // The note names the list as it will be saved, not as it was typed in the file.
            QCOMPARE(page->FeedSourceOtherNote->text(),
                     QString::fromStdString(kept) + QStringLiteral(" のまま保存します"));
            page->FeedLatitudeBox->setText(QStringLiteral("37.5"));
            page->FeedLongitudeBox->setText(QStringLiteral("137.2"));
            page->FeedSaveButton->click();
            QCOMPARE(page->FeedMessageLabel->text(), QStringLiteral("保存しました"));
            QCOMPARE(TIniFile(IniPath()).ReadString("Feed", "Sources", ""), kept);
            QVERIFY(page->FeedSourceOther->isChecked());

            // Saving one of the fixed choices replaces the list and hides the Other button.
            page->FeedChoice("wolfx,p2pquake")->click();
            page->FeedSaveButton->click();
            QCOMPARE(TIniFile(IniPath()).ReadString("Feed", "Sources", ""),
                     std::string("wolfx,p2pquake"));
            QVERIFY(page->FeedSourceOther->isHidden());
        }
        // Source= alone, as an older page saved it, is one of the choices.
        std::ofstream(IniPath()) << "[Feed]\r\nSource=dmdata\r\n";
        QVERIFY(MakePage()->FeedChoice("dmdata")->isChecked());
    }

    // Without a road in Feed.ini the page offers the free pair (DM-D.S.S
    // when a key is stored already), and says that nothing is saved yet;
    // "なし" once saved stays "なし".
    void ANewUserIsOfferedTheFreePair() {
        // Rounds run with no file, then with a file holding only a location. In both, the free
        // pair is preselected, but SourceChosen stays false until a save writes
        // Sources=wolfx,p2pquake and Source=wolfx. The file is removed between rounds.
        for (const char* ini : {"", "[Location]\r\nAreaCode=220\r\n"}) {
            if (*ini)
                std::ofstream(IniPath()) << ini;
            auto page = MakePage();
            page->show();
            QVERIFY(page->FeedChoice("wolfx,p2pquake")->isChecked());
            QVERIFY(!page->FeedApiKeyBox->isEnabled());
            QVERIFY(page->FeedMessageLabel->text().contains(
                QStringLiteral("「保存」で受信を始めます")));
            QVERIFY(!page->SourceChosen()); // an offer, not yet a choice
            page->FeedSaveButton->click();
            QCOMPARE(FeedSourcesValue(ReadBack().Sources), std::string("wolfx,p2pquake"));
            QCOMPARE(TIniFile(IniPath()).ReadString("Feed", "Source", ""), std::string("wolfx"));
            QVERIFY(page->SourceChosen());

            page->FeedSourceNone->click();
            page->FeedSaveButton->click();
            QVERIFY(MakePage()->FeedSourceNone->isChecked());
            QFile::remove(QString::fromStdString(IniPath()));
        }
        // A stored key alone is enough for dmdata to be preselected.
        TIniFile ini(IniPath());
        StoreApiKey(ini, "AKe.key");
        ini.UpdateFile();
        QVERIFY(MakePage()->FeedChoice("dmdata")->isChecked());
    }

    // The out-of-range values 90.01 and -91 and a non-numeric entry all get the same message.
    // Feed.ini stays byte-identical, including the unrelated [Mine] section, and no applied call
    // is made.
    void AnOutOfRangeLatitudeIsRefused() {
        std::ofstream(IniPath()) << "[Feed]\r\nSource=wolfx\r\n[Mine]\r\nKeep=1\r\n";
        const std::string before = ReadAll(IniPath());
        auto page = MakePage();
        page->show();
        for (const char* latitude : {"90.01", "-91", "三十五"}) {
            page->FeedLatitudeBox->setText(QString::fromUtf8(latitude));
            page->FeedLongitudeBox->setText(QStringLiteral("140"));
            page->FeedSaveButton->click();
            QCOMPARE(page->FeedMessageLabel->text(),
                     QStringLiteral("緯度は -90 から 90 までの数で入れてください"));
        }
        QCOMPARE(ReadAll(IniPath()), before);
        QVERIFY(FApplied.empty());
    }

    void TheAreaListFiltersByTyping() {
        auto page = MakePage();
        page->show();
        // An empty search lists all 188 areas.
        QCOMPARE(page->FeedAreaList->count(), 188);
        // Japanese comes from the input method, as a committed string.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("宮城"));
        QCoreApplication::sendEvent(page->FeedAreaSearchBox, &commit);
        QCOMPARE(Items(page->FeedAreaList),
                 (QStringList{"宮城県北部 (220)", "宮城県南部 (221)", "宮城県中部 (222)"}));
        page->FeedAreaSearchBox->clear();
        // Digits match area codes: "39" keeps 390 and 391, "399" matches nothing, and clearing the
        // box restores all 188.
        QTest::keyClicks(page->FeedAreaSearchBox, "39");
        QCOMPARE(Items(page->FeedAreaList), (QStringList{"石川県能登 (390)", "石川県加賀 (391)"}));
        QTest::keyClicks(page->FeedAreaSearchBox, "9");
        QCOMPARE(page->FeedAreaList->count(), 0);
        page->FeedAreaSearchBox->clear();
        QCOMPARE(page->FeedAreaList->count(), 188);
    }

    // The page polls its status source while shown, so labels follow changes within the 3000 ms
    // waits. An empty error shows as "なし", and the note and notice labels are hidden while empty.
    void TheStatusBlockFollowsTheFeedWhileShown() {
        TFeedPage::TStatus status;
        // Only the state, a time and the last report are filled; the rest start empty.
        status.View = {"接続中", "2026/12/13 16:10:09", "第3報 石川県能登地方 M7.4", "", "", {}};
        auto page = MakePage([&status] { return status; });
        page->show();
        QCOMPARE(page->FeedStateLabel->text(), QStringLiteral("接続中"));
        QCOMPARE(page->FeedLastReportLabel->text(), QStringLiteral("第3報 石川県能登地方 M7.4"));
        QCOMPARE(page->FeedErrorLabel->text(), QStringLiteral("なし"));
        QVERIFY(page->FeedNoteLabel->isHidden());
        QVERIFY(page->FeedNoticeLabel->isHidden());
        status.View.Notice = "地震・津波関連（telegram.earthquake）は契約または API キーの権限がないため受信できません";
        status.View.State = "再接続待ち（あと 4 秒）";
        status.View.LastError = "API キーが拒否されました (401)";
        status.Note = "別の tobrel-feed が動いています（Tobrel からは起動しません）";
        QTRY_COMPARE_WITH_TIMEOUT(page->FeedStateLabel->text(),
                                  QStringLiteral("再接続待ち（あと 4 秒）"), 3000);
        QCOMPARE(page->FeedErrorLabel->text(), QStringLiteral("API キーが拒否されました (401)"));
        QVERIFY(!page->FeedNoteLabel->isHidden());
        QVERIFY(!page->FeedNoticeLabel->isHidden());
        QVERIFY(page->FeedNoticeLabel->text().contains(QStringLiteral("telegram.earthquake")));
        // A line for each road, once the feed names its roads.
        QVERIFY(page->FeedRoadsLabel->isHidden());
        status.View.Roads = {"Wolfx: 接続中、最後の受信 —", "P2P地震情報: 接続しています、最後の受信 —"};
        QTRY_VERIFY_WITH_TIMEOUT(!page->FeedRoadsLabel->isHidden(), 3000);
        QCOMPARE(page->FeedRoadsLabel->text(),
                 QStringLiteral("Wolfx: 接続中、最後の受信 —\nP2P地震情報: 接続しています、最後の受信 —"));
    }

    // The runner with /bin/sh in the feed's place.
    void TheRunnerRestartsADeadFeedAndStopsItWhenNoLongerWanted() {
        QStringList log;
        const std::string pidFile = FFolder->File("pid");
        // The shell writes its pid and then execs sleep, so the pid the runner reports is the
        // sleeper's.
        auto runner = MakeRunner("echo $$ >> " + pidFile + "; exec sleep 30", log);
        // Apply's first argument is Tobrel's run switch and the second says whether a source is
        // chosen; here both are on.
        runner->Apply(true, true);
        QVERIFY(runner->Running());
        QVERIFY(log.last().startsWith(QStringLiteral("受信: tobrel-feed を起動しました (pid ")));
        const long long first = runner->Pid();
        ::kill(static_cast<pid_t>(first), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral(
                                     "受信: tobrel-feed がシグナル 9 で終わりました。"
                                     "1 秒後に起動し直します")),
                                 5000);
        // The restart happens 1 s later, so the runner may already be back up; the note is checked
        // only while it is down.
        if (!runner->Running()) { // the page says when it comes back
            const QString note = QString::fromStdString(runner->Status().Note);
            QVERIFY2(note.startsWith(QStringLiteral("tobrel-feed は ")) &&
                         note.endsWith(QStringLiteral(" 秒後に起動し直します")),
                     qPrintable(note));
        }
        QTRY_VERIFY_WITH_TIMEOUT(runner->Running() && runner->Pid() != first, 5000);

        // "なし": stopped, and not started again.
        runner->Apply(true, false);
        QTRY_VERIFY_WITH_TIMEOUT(!runner->Running(), 5000);
        QVERIFY(log.last().startsWith(QStringLiteral("受信: tobrel-feed がシグナル 15 で")));
        // This wait is longer than the 1 s restart delay, so a restart would have happened by now.
        QTest::qWait(1500);
        QVERIFY(!runner->Running());
        QVERIFY(runner->Status().Note.find("なし") != std::string::npos);

        // Tobrel's switch off: none started whatever the source.
        runner->Apply(false, true);
        QVERIFY(!runner->Running());
        QCOMPARE(runner->Status().Note,
                 std::string("「Tobrel でフィードを動かす」がオフなので、Tobrel は tobrel-feed を"
                             "起動しません"));
    }

    // A feed that does not end on SIGTERM never holds up the page: the stop
    // returns at once, the page says so, and SIGKILL follows after 5 s.
    void StoppingNeverWaitsOnTheWindow() {
        QStringList log;
        auto runner = MakeRunner("trap '' TERM; exec sleep 30", log);
        runner->Apply(true, true);
        QVERIFY(runner->Running());
        // Gives the shell time to set the trap before the TERM arrives.
        QTest::qWait(300); // the trap is set
        const auto start = std::chrono::steady_clock::now();
        // Apply must return within 500 ms while the ignored TERM leaves the process running;
        // SIGKILL follows after 5 s.
        runner->Apply(true, false);
        QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::milliseconds(500));
        QVERIFY(runner->Running());
        QCOMPARE(runner->Status().Note, std::string("tobrel-feed を止めています"));
        QTRY_VERIFY_WITH_TIMEOUT(!runner->Running(), 8000);
        QVERIFY(log.contains(
            QStringLiteral("受信: tobrel-feed が 5 秒たっても終わらないので強制終了します")));
        QCOMPARE(log.last(), QStringLiteral("受信: tobrel-feed がシグナル 9 で終わりました"));
        QCOMPARE(runner->Status().View.State, std::string("停止中"));

        // Saved anew while it runs: the new feed starts once the old one has ended.
        runner = MakeRunner("exec sleep 30", log);
        // Applying twice while the feed runs stops the old one and starts the new one only after
        // the old one has ended, which shows as a new pid.
        runner->Apply(true, true);
        const long long old = runner->Pid();
        runner->Apply(true, true);
        QTRY_VERIFY_WITH_TIMEOUT(runner->Running() && runner->Pid() != old, 5000);
    }

    // Settings the feed cannot start with end it with status 4: it is not
    // started again until the next "保存".
    void AFeedThatCannotStartWaitsForTheNextSave() {
        QStringList log;
        // Exit status 4 is treated as unusable settings, so no restart is scheduled.
        auto runner = MakeRunner("exit 4", log);
        runner->Apply(true, true);
        QTRY_VERIFY_WITH_TIMEOUT(!runner->Running(), 5000);
        QCOMPARE(log.last(), QStringLiteral("受信: Feed.ini の設定では tobrel-feed が受信を始められ"
                                            "ません。「受信」ページで直して「保存」すると起動します"));
        QTest::qWait(2500);
        // Two lines, the start and the exit, after 2.5 s: there was no retry. The next Apply
        // starts it again at once.
        QCOMPARE(log.size(), 2); // started once, never again
        QVERIFY(runner->Status().Note.find("直して「保存」すると起動します") != std::string::npos);
        runner->Apply(true, true);
        QCOMPARE(log.size(), 3);
        QVERIFY(log.last().startsWith(QStringLiteral("受信: tobrel-feed を起動しました")));
    }

    // Another feed holds the session's lock, whatever its name and however
    // far it has started: Tobrel starts none, and starts its own once the
    // lock is free.
    void AnotherFeedIsLeftAloneUntilItHasEnded() {
        QStringList log;
        auto other = std::make_unique<TFeedLock>();
        std::string error;
        // The lock is taken in the same folder the runner uses, as another feed would take it.
        QCOMPARE(other->Acquire(FFolder->Path(), error), TFeedLock::flAcquired);
        auto runner = MakeRunner("exec sleep 30", log);
        runner->Apply(true, true);
        QVERIFY(!runner->Running());
        QCOMPARE(log, QStringList{QStringLiteral(
                          "受信: 別の tobrel-feed が動いています。Tobrel からは起動しません")});
        QCOMPARE(runner->Status().Note,
                 std::string("別の tobrel-feed が動いています（Tobrel からは起動しません）"));
        // Six seconds spans at least one 5 s check, and the log still holds one line.
        QTest::qWait(6000);
        QCOMPARE(log.size(), 1); // nothing started and refused every 5 s
        // Releasing the lock lets the runner start within 8 s and log that the other feed has
        // ended.
        other.reset();
        QTRY_VERIFY_WITH_TIMEOUT(runner->Running(), 8000);
        QCOMPARE(log[1], QStringLiteral("受信: 別の tobrel-feed が終わりました。Tobrel が起動します"));

        // One that comes first anyway ends with status 3: left alone too.
        auto refused = MakeRunner("exit 3", log);
        refused->Apply(true, true);
        QTRY_COMPARE_WITH_TIMEOUT(
            log.last(),
            QStringLiteral("受信: 別の tobrel-feed が動いています。Tobrel からは起動しません"),
            5000);
    }

    // Saved while a feed that is not Tobrel's own runs: the page says that it
    // keeps its old settings; the switch goes to Tobrel.ini through the
    // program.
    void SavingWhileAnotherFeedRunsSaysItKeepsItsSettings() {
        // SetExeDir changes process-wide folders, so they are saved here and restored at the end.
        const TProgramFolders saved = ProgramFolders();
        SetExeDir(FFolder->Path());
        std::ofstream(IniPath()) << "[Feed]\r\nSource=wolfx\r\n";
        QStringList log;
        auto runner = MakeRunner("exec sleep 30", log);
        std::vector<bool> stored;
        std::unique_ptr<TFeedPage> page(
            MakeFeedPage(*runner, [&stored](bool runFeed) { stored.push_back(runFeed); }));
        // Started with the switch off, so the runner itself never launches a feed.
        StartFeed(*page, *runner, false);
        QVERIFY(!page->FeedRunCheckBox->isChecked());
        TFeedLock unit;
        std::string error;
        // Holding the lock and writing a connected status file make another feed look active to
        // the page.
        QCOMPARE(unit.Acquire(FFolder->Path(), error), TFeedLock::flAcquired);
        TFeedStatus status;
        status.State = TFeedStatus::fsConnected;
        status.Source = "Wolfx";
        std::ofstream(FFolder->File(FeedStatusName)) << FeedStatusToJson(status);
        page->FeedSaveButton->click();
        QCOMPARE(page->FeedMessageLabel->text(),
                 QStringLiteral("保存しました。") + QString::fromUtf8(OtherFeedKeepsItsSettings));
        // The switch goes through the MakeFeedPage callback, once with false; the runner stays
        // stopped.
        QCOMPARE(stored, std::vector<bool>{false});
        QVERIFY(!runner->Running());
        // The page shows that feed's state.
        QCOMPARE(page->FeedStateLabel->text(), QStringLiteral("接続中"));
        QVERIFY(page->FeedNoteLabel->text().startsWith(
            QStringLiteral("「Tobrel でフィードを動かす」がオフです。")));
        SetProgramFolders(saved);
    }

    // A program that does not exist fails at once; the runner logs it and tries again after 1 s,
    // which makes a second line within 3 s.
    void AMissingProgramIsSaidAndTriedAgain() {
        QStringList log;
        TFeedRunner runner(FFolder->File("no-such-feed"), {}, FFolder->Path(),
                           [&log](const std::string& text) { log << QString::fromStdString(text); });
        runner.Apply(true, true);
        QVERIFY(!runner.Running());
        QCOMPARE(log.size(), 1);
        QVERIFY(log.first().contains(QStringLiteral("を起動できません")));
        QVERIFY(log.first().endsWith(QStringLiteral("1 秒後にもう一度試します")));
        QTRY_COMPARE_WITH_TIMEOUT(log.size(), 2, 3000);
    }
};

QTEST_MAIN(TFeedPageTest)
#include "feed_page_test.moc"
