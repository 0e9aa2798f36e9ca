#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include "bulletin/intake_queue.h"
#include "common/program_folder.h"
#include "options/log_page.h"
#include "options/options_form.h"
#include "settings/ini_file.h"
#include "settings/service_settings.h"
#include "temp_folder.h"
#include "twitter/twitter_bot.h"

using namespace tobrel;
using tobrel::test::ReadWholeFile;
using tobrel::test::TTempFolder;

class TOptionsFormTest : public QObject {
    Q_OBJECT

private:
    TTempFolder* FFolder = nullptr;

    std::string IniPath() const { return FFolder->File("Tobrel.ini"); }

private slots:
    void init() {
        FFolder = new TTempFolder;
        SetExeDir(FFolder->Path());
    }
    void cleanup() {
        delete FFolder;
        FFolder = nullptr;
    }

    void SixPagesInOrderFirstSelected() {
        TIniFile ini(IniPath());
        TOptionsForm form(&ini);
        QCOMPARE(form.windowTitle(), QStringLiteral("Tobrel"));
        const QStringList expected = {"ユーザ情報", "EEW",        "送信条件",
                                      "強震モニタ", "アプリ認証", "ログ"};
        QCOMPARE(form.PageControl1->count(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(form.PageControl1->tabText(i), expected[i]);
        QCOMPARE(form.PageControl1->currentIndex(), 0);
        QVERIFY(!form.isVisible());
    }

    void WithoutTokensTheQueueIsNeverServed() {
        TIniFile ini(IniPath());
        TOptionsForm form(&ini);
        QVERIFY(form.TwitterBot());
        QCOMPARE(form.TwitterBot()->OAuthStep(), osStart);
        QVERIFY(!form.Timer1->isActive());
        form.Queue().Push("7,discarded");
        QTest::qWait(600);
        QCOMPARE(form.Queue().Count(), 1u);
    }

    void WithTokensTheQueueIsServedEveryTick() {
        TIniFile ini(IniPath());
        ini.WriteString("MainForm", "AccessToken", "token");
        ini.WriteString("MainForm", "AccessTokenSecret", EncipherSecret("secret"));
        TOptionsForm form(&ini);
        QCOMPARE(form.TwitterBot()->OAuthStep(), osAuthorized);
        QVERIFY(form.Timer1->isActive());
        QCOMPARE(form.Timer1->interval(), 250);
        // Type 7, 6 and 9 lines are taken out and dropped without a request.
        form.Queue().Push("7,a");
        form.Queue().Push("6,b");
        form.Queue().Push("9,c");
        QTRY_COMPARE(form.Queue().Count(), 0u);
        QVERIFY(form.Timer1->isActive());
    }

    void ClosingOnlyHides() {
        TIniFile ini(IniPath());
        TOptionsForm form(&ini);
        form.PageControl1->setCurrentIndex(5);
        form.ShowOptions();
        QVERIFY(form.isVisible());
        QVERIFY(form.close());
        QVERIFY(!form.isVisible());
        form.ShowOptions();
        QVERIFY(form.isVisible());
    }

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
