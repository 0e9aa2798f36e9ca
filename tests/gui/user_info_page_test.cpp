/*
 * Exercises the page that shows and edits the two access tokens and hands them to the posting
 * client. Each test builds the page over a local token pair, a password and a callback, and checks
 * that the page writes edits straight into that pair. The boxes stay locked until a Ctrl-click and
 * the right password in a modal input dialog unlock them. TDialogAnswer answers that dialog from a
 * zero-delay timer armed before the click.
 */
#include <QApplication>
#include <QGroupBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "options/user_info_page.h"
#include "settings/options_settings.h"
#include "twitter/twitter_bot.h"

using namespace tobrel;

namespace {

// Answers the next modal input dialog: records its caption and prompt, types
// Text and presses OK (or Cancel when Accept is false).
struct TDialogAnswer {
    QString Title;
    QString Prompt;
    bool Shown = false;

    // The text is set before the dialog closes, so on OK it is the value the page reads; the text
    // is ignored on Cancel.
    void Arm(const QString& text, bool accept = true) {
        QTimer::singleShot(0, [this, text, accept] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            // When no input dialog is active (for example, after a plain click), the lambda
            // returns and Shown stays false.
            if (!dialog)
                return;
            Shown = true;
            Title = dialog->windowTitle();
            Prompt = dialog->labelText();
            dialog->setTextValue(text);
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
    }
};

// Locked means the secret is masked and neither box can be edited; Unlocked is its exact opposite.
bool Locked(const TUserInfoPage& page) {
    return page.AccessTokenSecretBox->echoMode() == QLineEdit::Password &&
           page.AccessTokenSecretBox->isReadOnly() && page.AccessTokenBox->isReadOnly();
}

bool Unlocked(const TUserInfoPage& page) {
    return page.AccessTokenSecretBox->echoMode() == QLineEdit::Normal &&
           !page.AccessTokenSecretBox->isReadOnly() && !page.AccessTokenBox->isReadOnly();
}

} // namespace

class TUserInfoPageTest : public QObject {
    Q_OBJECT

private slots:
    void StartsLockedShowingTheSettingsTokens() {
        TTokenPair tokens{"123-abc", "s3cret"};
        TUserInfoPage page(tokens, "kite3906", {});
        QCOMPARE(page.UserInfoBox->title(), QStringLiteral("ユーザ情報"));
        QCOMPARE(page.Button23->text(), QStringLiteral("設定"));
        QCOMPARE(page.Button1->text(), QStringLiteral("取得"));
        QCOMPARE(page.AccessTokenBox->text(), QStringLiteral("123-abc"));
        QCOMPARE(page.AccessTokenSecretBox->text(), QStringLiteral("s3cret"));
        QVERIFY(Locked(page));
        // HasTokens follows the pair only on Refresh: clearing the secret changes nothing until
        // Refresh runs.
        QVERIFY(page.HasTokens());
        tokens.AccessTokenSecret.clear();
        page.Refresh();
        QVERIFY(!page.HasTokens());
    }

    void CtrlClickWithThePasswordTogglesTheLock() {
        TTokenPair tokens{"123-abc", "s3cret"};
        TUserInfoPage page(tokens, "kite3906", {});
        page.show();

        TDialogAnswer answer;
        answer.Arm(QStringLiteral("kite3906"));
        // The dialog must be open when the timer fires, so the page has to open it from this
        // Ctrl-click.
        QTest::mouseClick(page.AccessTokenSecretBox, Qt::LeftButton, Qt::ControlModifier);
        QVERIFY(answer.Shown);
        QCOMPARE(answer.Title, QStringLiteral("Password"));
        QCOMPARE(answer.Prompt, QStringLiteral("input password"));
        QVERIFY(Unlocked(page));

        // Edits while unlocked go into the settings' token pair.
        page.AccessTokenBox->setText(QStringLiteral("999-new"));
        page.AccessTokenSecretBox->setText(QStringLiteral("other"));
        // The page was given the token pair by reference, so edits while unlocked appear in it at
        // once.
        QCOMPARE(tokens.AccessToken, std::string("999-new"));
        QCOMPARE(tokens.AccessTokenSecret, std::string("other"));

        TDialogAnswer again;
        again.Arm(QStringLiteral("kite3906"));
        // The same Ctrl-click and password lock the page again: it is a toggle.
        QTest::mouseClick(page.AccessTokenSecretBox, Qt::LeftButton, Qt::ControlModifier);
        QVERIFY(again.Shown);
        QVERIFY(Locked(page));
    }

    void WrongPasswordCancelOrNoCtrlChangeNothing_data() {
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("dialogShown");
        QTest::newRow("wrong password") << true << "kite3907" << true << true;
        // The password check is case-sensitive, so the upper-case entry is refused.
        QTest::newRow("upper case") << true << "KITE3906" << true << true;
        QTest::newRow("cancel") << true << "kite3906" << false << true;
        // A plain click opens no dialog at all.
        QTest::newRow("no ctrl") << false << "kite3906" << true << false;
    }
    void WrongPasswordCancelOrNoCtrlChangeNothing() {
        QFETCH(bool, ctrl);
        QFETCH(QString, typed);
        QFETCH(bool, accept);
        QFETCH(bool, dialogShown);
        TTokenPair tokens{"123-abc", "s3cret"};
        TUserInfoPage page(tokens, "kite3906", {});
        page.show();

        TDialogAnswer answer;
        answer.Arm(typed, accept);
        QTest::mouseClick(page.AccessTokenSecretBox, Qt::LeftButton,
                          ctrl ? Qt::ControlModifier : Qt::NoModifier);
        QCoreApplication::processEvents(); // lets the unused answer run
        QCOMPARE(answer.Shown, dialogShown);
        QVERIFY(Locked(page));
    }

    void EmptyPasswordSettingNeverUnlocks() {
        TTokenPair tokens{"123-abc", "s3cret"};
        // With an empty password setting the dialog still opens, but cancelling it leaves the page
        // locked.
        TUserInfoPage page(tokens, "", {});
        page.show();
        TDialogAnswer answer;
        answer.Arm(QString(), false);
        QTest::mouseClick(page.AccessTokenSecretBox, Qt::LeftButton, Qt::ControlModifier);
        QVERIFY(answer.Shown);
        QVERIFY(Locked(page));
    }

    void SetHandsTheBoxesToTheClient() {
        TTokenPair tokens{"123-abc", "s3cret"};
        int shown = 0;
        // The callback is what the 取得 button runs.
        TUserInfoPage page(tokens, "kite3906", [&shown] { ++shown; });
        TTwitterBot bot("key", "secret", {});
        page.SetTwitterBot(&bot);

        page.Button23->click();
        // 設定 copies both tokens into the client and moves it to the authorized step.
        QCOMPARE(bot.OAuthStep(), osAuthorized);
        QCOMPARE(bot.AccessToken(), std::string("123-abc"));
        QCOMPARE(bot.AccessTokenSecret(), std::string("s3cret"));

        // An empty secret is stored but the step stays where it was.
        TTwitterBot fresh("key", "secret", {});
        page.SetTwitterBot(&fresh);
        page.SetTokens("456-def", "");
        page.Button23->click();
        QCOMPARE(fresh.AccessToken(), std::string("456-def"));
        // An empty secret still stores the token, but the client stays at its start step.
        QCOMPARE(fresh.OAuthStep(), osStart);

        page.Button1->click();
        QCOMPARE(shown, 1);

        page.SetStartState(true);
        // SetStartState(true) disables the 取得 button and false enables it again.
        QVERIFY(!page.Button1->isEnabled());
        page.SetStartState(false);
        QVERIFY(page.Button1->isEnabled());
    }

    void ClicksWithoutAClientDoNothing() {
        TTokenPair tokens{"123-abc", "s3cret"};
        TUserInfoPage page(tokens, "kite3906", {});
        page.Button23->click();
        page.Button1->click();
        // With no client set, both buttons return without touching the tokens.
        QCOMPARE(tokens.AccessToken, std::string("123-abc"));
    }
};

// Creates the QApplication needed for the page and its dialogs, then runs each slot.
QTEST_MAIN(TUserInfoPageTest)
#include "user_info_page_test.moc"
