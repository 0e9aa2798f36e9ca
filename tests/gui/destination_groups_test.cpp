/*
 * Drives TDestinationGroups over a TDestinationSet in both directions. Values set with SetAccounts
 * reach the Misskey, Mastodon and Bluesky boxes through the constructor or Refresh. Clicks, combo
 * choices and committed line edits go back into set.Accounts(), and each such user edit is
 * reported once through the callback given to SetChanged. Host entries are normalized, or refused
 * with a reason, before they reach the set. The last test runs real connection tests against local
 * services that share one TTestService.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "bluesky_stand_in.h"
#include "mastodon_stand_in.h"
#include "misskey_stand_in.h"
#include "options/destination_groups.h"
#include "test_service.h"

using namespace tobrel;

class TDestinationGroupsTest : public QObject {
    Q_OBJECT

private slots:
    // Secret boxes (both tokens and the Bluesky password) use Password echo mode but still hold
    // the stored text, so the masking is only on screen; the handle stays Normal. The Bluesky host
    // shows "bsky.social" although the test never sets it, so that value comes from the account
    // defaults.
    void GroupsShowTheAccountsWithSecretsMasked() {
        TDestinationSet set({});
        TDestinationAccounts accounts;
        // The braces fill Misskey's fields in declaration order; the checks below read the first
        // as Enabled, the second as Host and the third as Token.
        accounts.Misskey = {true, "misskey.example", "mk-token", "home"};
        accounts.Bluesky.Handle = "eq.bsky.social";
        accounts.Bluesky.AppPassword = "abcd-efgh";
        set.SetAccounts(accounts);
        TDestinationGroups groups(set);
        QCOMPARE(groups.Misskey.Box->title(), QStringLiteral("Misskey"));
        QCOMPARE(groups.Mastodon.Box->title(), QStringLiteral("Mastodon"));
        QCOMPARE(groups.Bluesky.Box->title(), QStringLiteral("Bluesky"));
        QCOMPARE(groups.Misskey.Enabled->text(), QStringLiteral("有効"));
        QCOMPARE(groups.Misskey.Test->text(), QStringLiteral("接続テスト"));
        QVERIFY(groups.Misskey.Enabled->isChecked());
        // Mastodon is left at its defaults, so its Enabled box starts unchecked.
        QVERIFY(!groups.Mastodon.Enabled->isChecked());
        QCOMPARE(groups.Misskey.Host->text(), QStringLiteral("misskey.example"));
        QCOMPARE(groups.Bluesky.Host->text(), QStringLiteral("bsky.social"));
        QCOMPARE(groups.Bluesky.Handle->text(), QStringLiteral("eq.bsky.social"));
        for (QLineEdit* secret : {groups.Misskey.Token, groups.Mastodon.Token, groups.Bluesky.Password})
            QCOMPARE(secret->echoMode(), QLineEdit::Password);
        QCOMPARE(groups.Misskey.Token->text(), QStringLiteral("mk-token"));
        QCOMPARE(groups.Bluesky.Handle->echoMode(), QLineEdit::Normal);
    }

    // Each service maps its combo captions to stored values: Misskey "followers" shows as "フォロワー",
    // Mastodon index 2 is stored as "private", and Misskey index 1 as "home". Bluesky has no
    // Visibility combo and Mastodon no LocalOnly box, so those pointers are null.
    void VisibilityIsShownAndChosenPerDestination() {
        TDestinationSet set({});
        TDestinationAccounts accounts;
        accounts.Misskey.Visibility = "followers";
        accounts.Misskey.LocalOnly = true;
        accounts.Mastodon.Visibility = "unlisted";
        set.SetAccounts(accounts);
        TDestinationGroups groups(set);
        // Collects the combo's item captions in index order, so the comparison also checks their
        // order.
        const auto captions = [](const QComboBox* box) {
            QStringList list;
            for (int i = 0; i < box->count(); ++i)
                list << box->itemText(i);
            return list;
        };
        QCOMPARE(captions(groups.Misskey.Visibility),
                 QStringList({"パブリック", "ホーム", "フォロワー"}));
        QCOMPARE(captions(groups.Mastodon.Visibility),
                 QStringList({"公開", "未収載", "フォロワー限定"}));
        QCOMPARE(groups.Misskey.Visibility->currentText(), QStringLiteral("フォロワー"));
        QVERIFY(groups.Misskey.LocalOnly->isChecked());
        QCOMPARE(groups.Misskey.LocalOnly->text(), QStringLiteral("連合なし"));
        QCOMPARE(groups.Mastodon.Visibility->currentText(), QStringLiteral("未収載"));
        QVERIFY(!groups.Bluesky.Visibility && !groups.Mastodon.LocalOnly);
        // The bots' convention is said beside Mastodon's choice.
        const auto* note = groups.Mastodon.Box->findChild<QLabel*>("MastodonVisibilityNote");
        QVERIFY(note && note->text().contains(QStringLiteral("未収載")));

        int changes = 0;
        // The callback is installed after construction, so filling the widgets from the set is not
        // counted; the three edits below count 3.
        groups.SetChanged([&changes] { ++changes; });
        groups.Mastodon.Visibility->setCurrentIndex(2);
        groups.Misskey.Visibility->setCurrentIndex(1);
        // LocalOnly starts checked from the set, so one click clears it, and the set is read back
        // as false.
        groups.Misskey.LocalOnly->click();
        QCOMPARE(set.Accounts().Mastodon.Visibility, std::string("private"));
        QCOMPARE(set.Accounts().Misskey.Visibility, std::string("home"));
        QVERIFY(!set.Accounts().Misskey.LocalOnly);
        QCOMPARE(changes, 3);
    }

    void EditsGoIntoTheAccountsAndReportAChange() {
        TDestinationSet set({});
        TDestinationGroups groups(set);
        int changes = 0;
        groups.SetChanged([&changes] { ++changes; });
        // The Enabled click is applied at once and is the first counted change.
        groups.Mastodon.Enabled->click();
        // The server box counts once it is left, not per keystroke.
        QTest::keyClicks(groups.Mastodon.Host, "mstdn.example");
        // Typing alone leaves the set's host empty; the Return below commits it.
        QCOMPARE(set.Accounts().Mastodon.Host, std::string());
        QCOMPARE(changes, 1);
        QTest::keyClick(groups.Mastodon.Host, Qt::Key_Return);
        // So do the token, the handle and the password: a half-typed one
        // never reaches a post.
        QTest::keyClicks(groups.Mastodon.Token, "tok");
        QTest::keyClicks(groups.Bluesky.Password, "pw");
        QCOMPARE(set.Accounts().Mastodon.Token, std::string());
        QCOMPARE(set.Accounts().Bluesky.AppPassword, std::string());
        // Still 2: the Return committed the host, while the token and password keystrokes are not
        // applied yet.
        QCOMPARE(changes, 2);
        QTest::keyClick(groups.Mastodon.Token, Qt::Key_Return);
        QTest::keyClick(groups.Bluesky.Password, Qt::Key_Return);
        QVERIFY(set.Accounts().Mastodon.Enabled);
        QCOMPARE(set.Accounts().Mastodon.Host, std::string("mstdn.example"));
        QCOMPARE(set.Accounts().Mastodon.Token, std::string("tok"));
        QCOMPARE(set.Accounts().Bluesky.AppPassword, std::string("pw"));
        // Four changes: the Enabled click, then one commit each for the host, the token and the
        // password.
        QCOMPARE(changes, 4);

        // Showing the accounts again is no change of the user's.
        changes = 0;
        TDestinationAccounts other = set.Accounts();
        other.Misskey.Token = "other";
        set.SetAccounts(other);
        // Refresh pushes the set's values back into the boxes; the count staying at 0 shows that
        // this filling is not reported.
        groups.Refresh();
        QCOMPARE(groups.Misskey.Token->text(), QStringLiteral("other"));
        QCOMPARE(changes, 0);
    }

    void AServerInAnotherFormIsRefusedWithItsReasonAndNotApplied() {
        TDestinationSet set({});
        TDestinationGroups groups(set);
        int changes = 0;
        groups.SetChanged([&changes] { ++changes; });
        groups.Misskey.Host->clear();
        QTest::keyClicks(groups.Misskey.Host, "https://misskey.example/api");
        QTest::keyClick(groups.Misskey.Host, Qt::Key_Return);
        QVERIFY(groups.Misskey.HostReason->text().contains(QStringLiteral("パス")));
        QCOMPARE(set.Accounts().Misskey.Host, std::string("misskey.io"));
        // "接続テスト" refuses it the same way and sends nothing.
        groups.Misskey.Test->click();
        QVERIFY(groups.Misskey.HostReason->text().contains(QStringLiteral("パス")));
        QCOMPARE(groups.Misskey.Result->text(), QString());
        QCOMPARE(changes, 0);

        groups.Misskey.Host->clear();
        QTest::keyClicks(groups.Misskey.Host, "HTTPS://misskey.example:8443/");
        QTest::keyClick(groups.Misskey.Host, Qt::Key_Return);
        QCOMPARE(groups.Misskey.HostReason->text(), QString());
        QCOMPARE(groups.Misskey.Host->text(), QStringLiteral("misskey.example:8443"));
        QCOMPARE(set.Accounts().Misskey.Host, std::string("misskey.example:8443"));
        QCOMPARE(changes, 1);
    }

    // The set gets the service's CA file and two timeouts (3000 ms and 2000 ms). Each Result is
    // read as soon as click() returns. Success shows "@" plus the user name or handle; a wrong
    // Mastodon token shows the HTTP status line followed by the server's message.
    void ConnectionTestShowsTheAccountOrTheError() {
        test::TTestService service;
        test::TMisskeyStandIn misskey(service);
        test::TMastodonStandIn mastodon(service);
        test::TBlueskyStandIn bluesky(service);
        TDestinationSet set({}, {service.CAFile(), std::chrono::milliseconds(3000),
                                 std::chrono::milliseconds(2000)});
        TDestinationGroups groups(set);
        // The Misskey and Bluesky host boxes start out holding a default host, so they are cleared
        // before typing; Mastodon's starts empty.
        groups.Misskey.Host->clear();
        QTest::keyClicks(groups.Misskey.Host, service.Host().c_str());
        QTest::keyClicks(groups.Misskey.Token, misskey.Token().c_str());
        QTest::keyClicks(groups.Mastodon.Host, service.Host().c_str());
        QTest::keyClicks(groups.Mastodon.Token, "wrong");
        groups.Bluesky.Host->clear();
        QTest::keyClicks(groups.Bluesky.Host, service.Host().c_str());
        QTest::keyClicks(groups.Bluesky.Handle, bluesky.Handle().c_str());
        QTest::keyClicks(groups.Bluesky.Password, bluesky.AppPassword().c_str());

        groups.Misskey.Test->click();
        QCOMPARE(groups.Misskey.Result->text(), QString::fromStdString("@" + misskey.UserName()));
        groups.Mastodon.Test->click();
        QCOMPARE(groups.Mastodon.Result->text(),
                 QStringLiteral("HTTP/1.1 401 Unauthorized: The access token is invalid"));
        groups.Bluesky.Test->click();
        QCOMPARE(groups.Bluesky.Result->text(), QString::fromStdString("@" + bluesky.Handle()));
        // The Bluesky Test button is enabled again after its run.
        QVERIFY(groups.Bluesky.Test->isEnabled());
    }
};

QTEST_MAIN(TDestinationGroupsTest)
#include "destination_groups_test.moc"
