/*
 * Drives the account editor through QtTest: each case builds a TDestinationSet, often from the
 * default accounts plus added ones, opens a TAccountEditor on it and picks an account with
 * ShowAccount. Text is typed with keyClicks and committed with Return, then the stored account is
 * read back from the set and the editor's change callbacks are counted. The connection cases start
 * servers on one TTestService, and LocalLink makes the set accept its certificate, so each 接続テスト
 * reaches them and its result label can be compared.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "bluesky_stand_in.h"
#include "discord_stand_in.h"
#include "mastodon_stand_in.h"
#include "misskey_stand_in.h"
#include "options/account_editor.h"
#include "telegram_stand_in.h"
#include "test_service.h"
#include "webhook_receiver.h"

using namespace tobrel;

namespace {

// Field looks a widget up by key; qobject_cast gives null when that key has no widget or it is not
// a line edit, so callers that dereference the result rely on the key being a text box of the
// account on show.
QLineEdit* Box(const TAccountEditor& editor, const std::string& key) {
    return qobject_cast<QLineEdit*>(editor.Field(key));
}

// Null when the key has no widget or its widget is not a combo box.
QComboBox* Choice(const TAccountEditor& editor, const std::string& key) {
    return qobject_cast<QComboBox*>(editor.Field(key));
}

// Captions in their order in the box, for comparing with a QStringList.
QStringList Captions(const QComboBox* box) {
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

using TKeys = std::vector<std::pair<std::string, std::string>>;

// Types the server (unless empty) and each key's text into their boxes, in
// place of what they held.
void Fill(TAccountEditor& editor, const std::string& host, const TKeys& keys) {
    // An empty host leaves the server box as it is, which the Discord and webhook cases use
    // because their server box is hidden.
    if (!host.empty()) {
        editor.Host->clear();
        QTest::keyClicks(editor.Host, host.c_str());
    }
    // Nothing here presses Return, so the typed values are not yet stored in the set; the
    // connection cases rely on 接続テスト using the boxes' text as typed.
    for (const auto& [key, text] : keys) {
        Box(editor, key)->clear();
        QTest::keyClicks(Box(editor, key), text.c_str());
    }
}

// Destinations that trust the local service, with short time-outs.
TDestinationLink LocalLink(const test::TTestService& service) {
    // CAFile is the test service's certificate authority, so its servers' certificates are
    // accepted; the two durations, 3 s and 2 s, keep a failing case short.
    return {service.CAFile(), std::chrono::milliseconds(3000), std::chrono::milliseconds(2000)};
}

} // namespace

// Each private slot is one case run in turn by QTEST_MAIN; Q_OBJECT and the moc include at the end
// let QtTest find the slots.
class TAccountEditorTest : public QObject {
    Q_OBJECT

private slots:
    // Each service's boxes come from the service table: what one account of
    // it holds, secrets masked.
    void EachServiceShowsItsOwnBoxesWithSecretsMasked() {
        TDestinationSet set({});
        TDestinationAccounts accounts = TDestinationAccounts::Defaults();
        TAccount& misskey = *accounts.Find("Misskey");
        misskey.Enabled = true;
        misskey.Host = "misskey.example";
        misskey.Values["Token"] = "mk-token";
        misskey.Values["Visibility"] = "followers";
        misskey.Values["LocalOnly"] = "1";
        accounts.Find("Mastodon")->Values["Visibility"] = "unlisted";
        // The defaults already hold a Bluesky account, so the added one is shown below as
        // Bluesky.2.
        TAccount& bluesky = accounts.Add("Bluesky");
        bluesky.Values["Handle"] = "eq.bsky.social";
        bluesky.Values["AppPassword"] = "abcd-efgh";
        // The editor reads its accounts from the set, so the changed copy is put back with
        // SetAccounts before the editor is built.
        set.SetAccounts(accounts);
        TAccountEditor editor(set);

        editor.ShowAccount("Misskey");
        QCOMPARE(editor.Title->text(), QStringLiteral("Misskey"));
        QCOMPARE(editor.Enabled->text(), QStringLiteral("有効"));
        QCOMPARE(editor.Test->text(), QStringLiteral("接続テスト"));
        QVERIFY(editor.Enabled->isChecked());
        QCOMPARE(editor.Host->text(), QStringLiteral("misskey.example"));
        // Password echo mode is how a secret is masked.
        QCOMPARE(Box(editor, "Token")->echoMode(), QLineEdit::Password);
        QCOMPARE(Box(editor, "Token")->text(), QStringLiteral("mk-token"));
        QCOMPARE(Captions(Choice(editor, "Visibility")),
                 QStringList({"パブリック", "ホーム", "フォロワー"}));
        QCOMPARE(Choice(editor, "Visibility")->currentText(), QStringLiteral("フォロワー"));
        auto* localOnly = qobject_cast<QCheckBox*>(editor.Field("LocalOnly"));
        QVERIFY(localOnly && localOnly->isChecked());
        QCOMPARE(localOnly->text(), QStringLiteral("連合なし"));

        editor.ShowAccount("Mastodon");
        QCOMPARE(Captions(Choice(editor, "Visibility")),
                 QStringList({"公開", "未収載", "フォロワー限定"}));
        QCOMPARE(Choice(editor, "Visibility")->currentText(), QStringLiteral("未収載"));
        QVERIFY(!editor.Field("LocalOnly"));
        // The bots' convention is said beside Mastodon's choice.
        const auto* note = editor.findChild<QLabel*>("AccountVisibilityNote");
        QVERIFY(note && note->text().contains(QStringLiteral("未収載")));

        // No host was given for this account, so the box shows the service's default server.
        editor.ShowAccount("Bluesky.2");
        QCOMPARE(editor.Title->text(), QStringLiteral("Bluesky.2"));
        QCOMPARE(editor.Host->text(), QStringLiteral("bsky.social"));
        QCOMPARE(Box(editor, "Handle")->text(), QStringLiteral("eq.bsky.social"));
        QCOMPARE(Box(editor, "Handle")->echoMode(), QLineEdit::Normal);
        QCOMPARE(Box(editor, "AppPassword")->echoMode(), QLineEdit::Password);
        QVERIFY(!editor.Field("Token") && !editor.Field("Visibility"));

        // Discord's and the webhook's address is the server: no server box;
        // Discord's address holds its token and is masked as a secret.
        editor.ShowAccount("Discord");
        // For these two the address box holds the whole server, so the server box is hidden and
        // shown again for Telegram and Misskey.
        QVERIFY(editor.Host->isHidden());
        QCOMPARE(Box(editor, "WebhookUrl")->echoMode(), QLineEdit::Password);
        auto* forum = qobject_cast<QCheckBox*>(editor.Field("Forum"));
        QVERIFY(forum && !forum->isChecked());
        editor.ShowAccount("Telegram");
        QVERIFY(!editor.Host->isHidden());
        QCOMPARE(editor.Host->text(), QStringLiteral("api.telegram.org"));
        QCOMPARE(Box(editor, "Token")->echoMode(), QLineEdit::Password);
        QCOMPARE(Box(editor, "ChatId")->echoMode(), QLineEdit::Normal);
        QVERIFY(!editor.Field("Forum"));
        editor.ShowAccount("Webhook");
        QVERIFY(editor.Host->isHidden());
        QCOMPARE(Box(editor, "Url")->echoMode(), QLineEdit::Normal);
        QCOMPARE(Box(editor, "Secret")->echoMode(), QLineEdit::Password);
        editor.ShowAccount("Misskey");
        QVERIFY(!editor.Host->isHidden());
    }

    // An address or token of another form is refused with its reason beside
    // the box and never stored; "接続テスト" sends nothing with it. A good
    // one clears the reason.
    void AnAddressOfAnotherFormIsRefusedWithItsReason() {
        // Per case, a value the key refuses and one it takes; each refused text holds "tok" so the
        // reason can be checked for leaking it.
        const struct {
            const char* Account;
            const char* Key;
            const char* Refused;
            const char* Taken;
        } cases[] = {
            {"Discord", "WebhookUrl", "http://discord.example/api/webhooks/1/tok",
             "https://discord.example/api/webhooks/1/tok"},
            {"Discord", "WebhookUrl", "https://discord.example/channels/1/2",
             "https://discord.example:8443/api/webhooks/1/tok"},
            {"Telegram", "Token", "tok", "123456:tok"},
            {"Telegram", "ChatId", "quakes here", "@tobrel_quakes"},
            {"Webhook", "Url", "http://home.example/hook", "https://home.example/hook"},
            {"Webhook", "Secret", "whsec_tok", "whsec_dG9r"},
        };
        for (const auto& c : cases) {
            const QByteArray what = QByteArray(c.Account) + " " + c.Refused;
            TDestinationSet set({});
            TAccountEditor editor(set);
            int changes = 0;
            editor.SetChanged([&changes] { ++changes; });
            editor.ShowAccount(c.Account);
            // Each key's reason label is found by the object name Account<Key>Reason.
            auto* reason = editor.findChild<QLabel*>(QStringLiteral("Account%1Reason").arg(c.Key));
            QVERIFY2(reason, what);
            QLineEdit* box = Box(editor, c.Key);
            QTest::keyClicks(box, c.Refused);
            // Return commits the box; a refused value is not stored, so the stored value stays
            // empty.
            QTest::keyClick(box, Qt::Key_Return);
            QVERIFY2(!reason->isHidden() && !reason->text().isEmpty(), what);
            QVERIFY2(!reason->text().contains(QStringLiteral("tok")), what); // never the secret
            QCOMPARE(set.Accounts().Find(c.Account)->Value(c.Key), std::string());
            // The test with a refused value leaves the result empty, which shows that nothing was
            // sent.
            editor.Test->click();
            QCOMPARE(editor.Result->text(), QString());
            // Neither the refusal nor the test counts as a change.
            QCOMPARE(changes, 0);
            box->clear();
            QTest::keyClicks(box, c.Taken);
            QTest::keyClick(box, Qt::Key_Return);
            QVERIFY2(reason->isHidden(), what);
            QCOMPARE(set.Accounts().Find(c.Account)->Value(c.Key), std::string(c.Taken));
            // The accepted value counts exactly one change and hides the reason.
            QCOMPARE(changes, 1);
        }
    }

    void EditsGoIntoTheAccountAndReportAChange() {
        TDestinationSet set({});
        TDestinationAccounts accounts = TDestinationAccounts::Defaults();
        // A second Mastodon account, which the editor shows as Mastodon.2.
        accounts.Add("Mastodon");
        set.SetAccounts(accounts);
        TAccountEditor editor(set);
        int changes = 0;
        editor.SetChanged([&changes] { ++changes; });
        editor.ShowAccount("Mastodon.2");
        editor.Enabled->click();
        // Index 2 is フォロワー限定, stored as "private" as checked below.
        Choice(editor, "Visibility")->setCurrentIndex(2);
        // The check box and the choice each count at once: two changes.
        QCOMPARE(changes, 2);
        // The server box counts once it is left, not per keystroke.
        QTest::keyClicks(editor.Host, "mstdn.example");
        QCOMPARE(set.Accounts().Find("Mastodon.2")->Host, std::string());
        QTest::keyClick(editor.Host, Qt::Key_Return);
        // So does the token: a half-typed one never reaches a post.
        QTest::keyClicks(Box(editor, "Token"), "tok");
        // The third change is the server box's Return; the token typed so far is not stored yet.
        QCOMPARE(set.Accounts().Find("Mastodon.2")->Value("Token"), std::string());
        QCOMPARE(changes, 3);
        QTest::keyClick(Box(editor, "Token"), Qt::Key_Return);
        const TAccount& stored = *set.Accounts().Find("Mastodon.2");
        QVERIFY(stored.Enabled);
        QCOMPARE(stored.Host, std::string("mstdn.example"));
        QCOMPARE(stored.Value("Token"), std::string("tok"));
        // The stored value is the choice's key, not its caption.
        QCOMPARE(stored.Value("Visibility"), std::string("private"));
        QCOMPARE(changes, 4);
        // The first Mastodon account is another account.
        QCOMPARE(set.Accounts().Find("Mastodon")->Value("Token"), std::string());

        // Showing the account again is no change of the user's.
        changes = 0;
        // A change made outside the editor: Refresh shows the new token without calling the change
        // callback.
        TDestinationAccounts other = set.Accounts();
        other.Find("Mastodon.2")->Values["Token"] = "other";
        set.SetAccounts(other);
        editor.Refresh();
        QCOMPARE(Box(editor, "Token")->text(), QStringLiteral("other"));
        QCOMPARE(changes, 0);
    }

    void AServerInAnotherFormIsRefusedWithItsReasonAndNotApplied() {
        TDestinationSet set({});
        TAccountEditor editor(set);
        editor.ShowAccount("Misskey");
        int changes = 0;
        editor.SetChanged([&changes] { ++changes; });
        editor.Host->clear();
        QTest::keyClicks(editor.Host, "https://misskey.example/api");
        QTest::keyClick(editor.Host, Qt::Key_Return);
        QVERIFY(editor.HostReason->text().contains(QStringLiteral("パス")));
        // The refused server is not applied, so the default misskey.io stays stored.
        QCOMPARE(set.Accounts().Find("Misskey")->Host, std::string("misskey.io"));
        // "接続テスト" refuses it the same way and sends nothing.
        editor.Test->click();
        QVERIFY(editor.HostReason->text().contains(QStringLiteral("パス")));
        QCOMPARE(editor.Result->text(), QString());
        QCOMPARE(changes, 0);

        editor.Host->clear();
        // Upper-case scheme and trailing slash are accepted; the box is rewritten to host and port
        // only, and that form is stored.
        QTest::keyClicks(editor.Host, "HTTPS://misskey.example:8443/");
        QTest::keyClick(editor.Host, Qt::Key_Return);
        QCOMPARE(editor.HostReason->text(), QString());
        QCOMPARE(editor.Host->text(), QStringLiteral("misskey.example:8443"));
        QCOMPARE(set.Accounts().Find("Misskey")->Host, std::string("misskey.example:8443"));
        QCOMPARE(changes, 1);
    }

    // Each account's "接続テスト" checks that account: a second Misskey
    // account with a wrong token fails while the first one passes.
    void ConnectionTestShowsTheAccountOrTheError() {
        test::TTestService service;
        test::TMisskeyStandIn misskey(service);
        test::TMastodonStandIn mastodon(service);
        test::TBlueskyStandIn bluesky(service);
        // The set reaches the servers on the test service through LocalLink.
        TDestinationSet set({}, LocalLink(service));
        TDestinationAccounts accounts = TDestinationAccounts::Defaults();
        accounts.Add("Misskey");
        set.SetAccounts(accounts);
        TAccountEditor editor(set);
        const auto fill = [&editor, &service](const TKeys& keys) {
            Fill(editor, service.Host(), keys);
        };
        editor.ShowAccount("Misskey");
        fill({{"Token", misskey.Token()}});
        editor.Test->click();
        // A passing test shows the account's user name after "@".
        QCOMPARE(editor.Result->text(), QString::fromStdString("@" + misskey.UserName()));
        editor.ShowAccount("Misskey.2");
        // Showing another account clears the previous result.
        QCOMPARE(editor.Result->text(), QString());
        fill({{"Token", "wrong"}});
        editor.Test->click();
        // A failure shows the server's status line, here 401 for the wrong token.
        QVERIFY2(editor.Result->text().startsWith(QStringLiteral("HTTP/1.1 401")),
                 qPrintable(editor.Result->text()));
        editor.ShowAccount("Mastodon");
        fill({{"Token", "wrong"}});
        editor.Test->click();
        // The result holds the status line followed by the server's error text.
        QCOMPARE(editor.Result->text(),
                 QStringLiteral("HTTP/1.1 401 Unauthorized: The access token is invalid"));
        editor.ShowAccount("Bluesky");
        fill({{"Handle", bluesky.Handle()}, {"AppPassword", bluesky.AppPassword()}});
        editor.Test->click();
        QCOMPARE(editor.Result->text(), QString::fromStdString("@" + bluesky.Handle()));
        // The button is enabled again once the test has returned.
        QVERIFY(editor.Test->isEnabled());
    }

    // Discord's test reads the webhook, Telegram's asks for the bot and its
    // chat, the webhook's sends a signed ping the receiver checks.
    void ConnectionTestOfTheChannels() {
        test::TTestService service;
        test::TDiscordStandIn discord(service);
        test::TTelegramStandIn telegram(service);
        test::TWebhookReceiver receiver(service);
        TDestinationSet set({}, LocalLink(service));
        TDestinationAccounts accounts = TDestinationAccounts::Defaults();
        accounts.Add("Telegram");
        set.SetAccounts(accounts);
        TAccountEditor editor(set);
        editor.ShowAccount("Discord");
        Fill(editor, "", {{"WebhookUrl", discord.WebhookUrl()}});
        editor.Test->click();
        QVERIFY2(editor.Result->text().contains(QStringLiteral("channel")),
                 qPrintable(editor.Result->text()));
        // After the webhook is deleted the same test gets 404, and the result must not show the
        // token held in the webhook address.
        discord.DeleteWebhook();
        editor.Test->click();
        QVERIFY2(editor.Result->text().startsWith(QStringLiteral("HTTP/1.1 404")),
                 qPrintable(editor.Result->text()));
        QVERIFY(!editor.Result->text().contains(QString::fromStdString(discord.Token())));

        editor.ShowAccount("Telegram");
        Fill(editor, service.Host(), {{"Token", telegram.Token()}, {"ChatId", telegram.ChatName()}});
        editor.Test->click();
        QVERIFY2(editor.Result->text().contains(QString::fromStdString(telegram.BotName())),
                 qPrintable(editor.Result->text()));
        // A second bot with a wrong token fails on its own.
        editor.ShowAccount("Telegram.2");
        // The second bot is a separate account, so its wrong token fails while the first stays as
        // it was.
        Fill(editor, service.Host(), {{"Token", "123456:wrong"}, {"ChatId", telegram.ChatName()}});
        editor.Test->click();
        QVERIFY2(editor.Result->text().startsWith(QStringLiteral("HTTP/1.1 401")),
                 qPrintable(editor.Result->text()));

        editor.ShowAccount("Webhook");
        Fill(editor, "", {{"Url", receiver.Url()}, {"Secret", receiver.Secret()}});
        editor.Test->click();
        QVERIFY2(editor.Result->text().startsWith(QStringLiteral("HTTP/1.1 2")),
                 qPrintable(editor.Result->text()));
        // Only the secret is replaced; the URL typed before stays, and the receiver refuses the
        // ping signed with the wrong secret with 401.
        Fill(editor, "", {{"Secret", "not-the-secret"}});
        editor.Test->click();
        QVERIFY2(editor.Result->text().startsWith(QStringLiteral("HTTP/1.1 401")),
                 qPrintable(editor.Result->text()));
    }
};

// QTEST_MAIN supplies main and creates the application object the widgets need.
QTEST_MAIN(TAccountEditorTest)
#include "account_editor_test.moc"
