/*
 * Drives the Twitter authorization page, the log page and the start-up configuration check through
 * QtTest against a local test service. Each test builds a TClient, whose bot talks to that service
 * and records every report in order. It hands the bot to the page or to TConfigurationRequests,
 * then clicks buttons and checks three things: the bot's OAuth step, which buttons are enabled,
 * and what the service received. The steps must run in order: request token, browser for the PIN,
 * access token, and only then posting. A fresh TProgramFolder per test function holds the log
 * files that ErrorLog and the info-log check read.
 */
#include <memory>
#include <string>
#include <vector>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

#include "common/log_files.h"
#include "common/program_folder.h"
#include "options/authorization_page.h"
#include "options/configuration_requests.h"
#include "options/log_page.h"
#include "options/url_dialog.h"
#include "temp_folder.h"
#include "test_service.h"
#include "twitter/twitter_bot.h"

using namespace tobrel;
using tobrel::test::ReadWholeFile;
using tobrel::test::TAnswer;
using tobrel::test::TProgramFolder;
using tobrel::test::TTestService;

namespace {

// A client of the test service whose browser only records the URL it was
// asked to open, with its reports kept in order.
struct TClient {
    // Each report is the bot's two texts joined by ": ", e.g. "Info: PostTweet: OK"; tests read
    // the last entry to see how the latest call ended.
    std::vector<std::string> Reports;
    // Every URL the bot asked to open, in order; the recording opener always reports success, so
    // step 2 goes on without a real browser.
    std::vector<std::string> OpenedUrls;
    TTwitterBot Bot;

    // extra, when set, gets the same two texts after they are recorded, so a test can also feed a
    // log page or the error log.
    TClient(const TTestService& service, const std::string& apiHost,
            std::function<void(const std::string&, const std::string&)> extra = {})
        : Bot(
              service.Options().ConsumerKey, service.Options().ConsumerSecret,
              [this, extra](const std::string& text1, const std::string& text2) {
                  // The level prefix travels in the first text, which is why a filter can test it
                  // for "Error: ".
                  Reports.push_back(text1 + ": " + text2);
                  if (extra)
                      extra(text1, text2);
              },
              TTwitterTimeouts{std::chrono::milliseconds(3000), std::chrono::milliseconds(3000)}) {
        // First host for API calls, second for the authorization address, with the service's CA
        // file; every test here passes the service's own host for both.
        Bot.SetService({apiHost, service.Host(), service.CAFile()});
        Bot.SetOpenUrl([this](const std::string& url) {
            OpenedUrls.push_back(url);
            return true;
        });
        // Runs pending Qt events when the bot calls it; the busy-client test needs its 200 ms
        // timer to fire while a slow request is still outstanding.
        Bot.SetPump([] { QCoreApplication::processEvents(); });
    }
};

// Enabled flags of the three step buttons and the post button, compared as one value so a failing
// QCOMPARE prints all four.
struct TEnabled {
    bool Button9, Button10, Button11, Button3;
    bool operator==(const TEnabled&) const = default;
};

TEnabled Enabled(const TAuthorizationPage& page) {
    return {page.Button9->isEnabled(), page.Button10->isEnabled(), page.Button11->isEnabled(),
            page.Button3->isEnabled()};
}

// QCOMPARE picks up this overload to print TEnabled values on failure; QtTest frees the returned
// buffer with delete[], hence qstrdup.
char* toString(const TEnabled& e) {
    return qstrdup(QStringLiteral("Button9=%1 Button10=%2 Button11=%3 Button3=%4")
                       .arg(e.Button9)
                       .arg(e.Button10)
                       .arg(e.Button11)
                       .arg(e.Button3)
                       .toUtf8()
                       .constData());
}

// Types Text as key presses, characters outside Latin-1 included.
void TypeText(QWidget* widget, const QString& text) {
    // toUcs4 merges a surrogate pair into one code point, so a character beyond the Basic
    // Multilingual Plane goes out as one key event carrying both UTF-16 units instead of two
    // halves.
    for (const uint codePoint : text.toUcs4()) {
        const QString one = QString::fromUcs4(reinterpret_cast<const char32_t*>(&codePoint), 1);
        // Key_unknown with text: the widget inserts the text as for an ordinary typed character.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, one);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, one);
        QCoreApplication::sendEvent(widget, &press);
        QCoreApplication::sendEvent(widget, &release);
    }
}

} // namespace

class TAuthorizationPageTest : public QObject {
    Q_OBJECT

private:
    // Recreated for every test function, so each starts with its own empty log files.
    std::unique_ptr<TProgramFolder> FFolder;

    std::string ErrorLog() const { return ReadWholeFile(FFolder->File("TobrelError.log")); }

private slots:
    // QtTest calls init before and cleanup after each test function, and again for each data row.
    void init() { FFolder = std::make_unique<TProgramFolder>(); }
    void cleanup() { FFolder.reset(); }

    void Captions() {
        // Empty callback: this page is never authorized here.
        TAuthorizationPage page({});
        const std::pair<QLabel*, const char*> labels[] = {
            {page.Label5, "以下のステップを順番に実行してください。"},
            {page.Label4, "Step 1: 連携アプリ認証を開始する"},
            {page.Label17, "(Request Token を取得します)"},
            {page.Label8, "Step 2: PIN コードを取得するために Twitter にログインする"},
            {page.Label12, "(規定のブラウザが自動で開きます)"},
            {page.Label9, "Step 3: PIN コードを入力する"},
            {page.Label11, "PIN:"},
            {page.Label18, "(Access Token を取得します)"},
            {page.Label10, "Step 4: 連携アプリ認証が終了しました。投稿できます"},
            {page.Label1, "文字数: 0 / 140"},
        };
        for (const auto& [label, caption] : labels)
            QCOMPARE(label->text(), QString::fromUtf8(caption));
        for (QPushButton* step : {page.Button9, page.Button10, page.Button11})
            QCOMPARE(step->text(), QStringLiteral("実行"));
        QCOMPARE(page.Button3->text(), QStringLiteral("投稿"));
        QCOMPARE(page.Button4->text(), QStringLiteral("クリア"));
        // The design state, before the window's creation decides.
        QCOMPARE(Enabled(page), (TEnabled{true, true, true, false}));
        // true is the authorized start: only posting is open.
        page.SetStartState(true);
        QCOMPARE(Enabled(page), (TEnabled{false, false, false, true}));
        // false is the unauthorized start: only step 1 is open.
        page.SetStartState(false);
        QCOMPARE(Enabled(page), (TEnabled{true, false, false, false}));
    }

    void TheWholeFlowAgainstTheService() {
        TTestService service;
        TClient client(service, service.Host());
        std::vector<std::pair<std::string, std::string>> received;
        // Gets the access token and secret once step 3 succeeds.
        TAuthorizationPage page([&received](const std::string& token, const std::string& secret) {
            received.emplace_back(token, secret);
        });
        page.SetTwitterBot(&client.Bot);
        page.SetStartState(false);

        // Step 1 fetches a request token; afterwards only step 2 stays enabled.
        page.Button9->click();
        QCOMPARE(client.Bot.OAuthStep(), osRequestTokenReceived);
        QCOMPARE(Enabled(page), (TEnabled{false, true, false, false}));

        // A step clicked out of turn does nothing.
        page.Button11->setEnabled(true);
        page.Edit2->setText(QString::fromStdString(service.Options().Pin));
        // The bot stays at the request-token step, so the button's enabled state alone does not
        // move the flow.
        page.Button11->click();
        QCOMPARE(client.Bot.OAuthStep(), osRequestTokenReceived);
        // Disabled again so the following Enabled checks see only the page's own settings.
        page.Button11->setEnabled(false);

        // Step 2 opens the authorization address through the client's recording opener.
        page.Button10->click();
        QCOMPARE(client.Bot.OAuthStep(), osRequestVerifier);
        QCOMPARE(client.OpenedUrls.size(), std::size_t(1));
        // The address must use the authorization host and carry a non-empty token after this
        // prefix.
        const std::string prefix = "https://" + service.Host() + "/oauth/authorize?oauth_token=";
        QVERIFY2(client.OpenedUrls[0].starts_with(prefix), client.OpenedUrls[0].c_str());
        QVERIFY(client.OpenedUrls[0].size() > prefix.size());
        QCOMPARE(Enabled(page), (TEnabled{false, false, true, false}));

        // No PIN: nothing happens and Step 3 stays available.
        page.Edit2->clear();
        page.Button11->click();
        QCOMPARE(client.Bot.OAuthStep(), osRequestVerifier);
        QCOMPARE(Enabled(page), (TEnabled{false, false, true, false}));

        page.Edit2->setText(QString::fromStdString(service.Options().Pin));
        // The right PIN swaps for the access token, which reaches the page's callback exactly
        // once, and leaves only posting enabled.
        page.Button11->click();
        QCOMPARE(client.Bot.OAuthStep(), osAuthorized);
        QCOMPARE(received.size(), std::size_t(1));
        QCOMPARE(received[0].first, service.AccessToken());
        QCOMPARE(received[0].second, service.AccessTokenSecret());
        QCOMPARE(Enabled(page), (TEnabled{false, false, false, true}));

        // Step 4: a post by hand, line breaks (Enter and Shift+Enter), a
        // no-break space and Japanese text included, each sent as typed.
        service.ClearRequests();
        // One "\n" (a paragraph break) and one U+2028 line separator; the expected status shows
        // both sent as "\r\n".
        const QString typed = QString::fromUtf8("手動の\xC2\xA0投稿\nテスト") +
                              QChar(QChar::LineSeparator) + QStringLiteral("終");
        page.Memo2->setPlainText(typed);
        page.Button3->click();
        // ClearRequests above leaves only the post in this list.
        const auto requests = service.Requests();
        QCOMPARE(requests.size(), std::size_t(1));
        QCOMPARE(requests[0].Path, std::string("/1.1/statuses/update.json"));
        QVERIFY(requests[0].SignatureValid);
        QCOMPARE(requests[0].Field("status"), std::string("手動の\xC2\xA0投稿\r\nテスト\r\n終"));
        QVERIFY(
            requests[0].Header("Content-Type").starts_with("application/x-www-form-urlencoded"));
        // The memo keeps its text after posting; QTextDocument stores "\n" as a paragraph
        // separator in raw text, hence the replace.
        QCOMPARE(page.Memo2->document()->toRawText(),
                 QString(typed).replace(QLatin1Char('\n'), QChar(QChar::ParagraphSeparator)));
        QCOMPARE(client.Reports.back(), std::string("Info: PostTweet: OK"));
    }

    // One row with an opener that succeeds, one with an opener that fails.
    void StepTwoWithoutABrowserShowsTheAddressToCopy_data() {
        QTest::addColumn<bool>("opens");
        QTest::newRow("browser opens") << true;
        QTest::newRow("no browser") << false;
    }
    void StepTwoWithoutABrowserShowsTheAddressToCopy() {
        QFETCH(bool, opens);
        TTestService service;
        TClient client(service, service.Host());
        TAuthorizationPage page({});
        std::vector<std::string> tried;
        // The page's own opener records the address and succeeds or fails as the row says.
        page.SetOpenUrl([&tried, opens](const std::string& url) {
            tried.push_back(url);
            return opens;
        });
        // As the options window wires it.
        client.Bot.SetOpenUrl([&page](const std::string& url) { return page.OpenUrl(url); });
        page.SetTwitterBot(&client.Bot);
        page.SetStartState(false);
        page.Button9->click();
        page.Button10->click();

        // Exactly one attempt to open, whether or not it worked.
        QCOMPARE(tried.size(), std::size_t(1));
        const std::string& url = tried[0];
        QVERIFY(url.starts_with("https://" + service.Host() + "/oauth/authorize?oauth_token="));
        // Step 3 is open either way: the PIN can come from any browser.
        QCOMPARE(client.Bot.OAuthStep(), osRequestVerifier);
        QCOMPARE(Enabled(page), (TEnabled{false, false, true, false}));
        // With a browser: a success report and no dialog.
        if (opens) {
            QCOMPARE(client.Reports.back(), std::string("Info: RequestVerifier: OK"));
            QVERIFY(!page.UrlDialog());
            return;
        }
        // Without one: an error report naming the address, plus a dialog holding it.
        QCOMPARE(client.Reports.back(),
                 "Error: RequestVerifier: No browser could be opened; open this address by "
                 "hand: " + url);
        TUrlDialog* dialog = page.UrlDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        // Not modal, so the PIN box on the page stays usable while it is open.
        QVERIFY(!dialog->isModal());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Tobrel"));
        QCOMPARE(dialog->UrlBox->text().toStdString(), url);
        QVERIFY(dialog->UrlBox->isReadOnly());
        // The address comes preselected, so copy() puts all of it on the clipboard.
        QCOMPARE(dialog->UrlBox->selectedText().toStdString(), url);
        dialog->UrlBox->copy();
        QCOMPARE(QGuiApplication::clipboard()->text().toStdString(), url);

        // The PIN from that browser finishes the flow; the dialog may stay open.
        page.Edit2->setText(QString::fromStdString(service.Options().Pin));
        page.Button11->click();
        QCOMPARE(client.Bot.OAuthStep(), osAuthorized);
        // QTRY_VERIFY keeps running events until the page no longer reports a dialog after the
        // accept.
        dialog->accept();
        QTRY_VERIFY(!page.UrlDialog());
    }

    // A post while the bot is busy with the start-up configuration request must be refused, not
    // sent later.
    void PostRefusedDuringTheFirstCheckLeavesALine() {
        TTestService service;
        // The configuration answer waits 1500 ms, well past the 200 ms click below.
        service.SetAnswer("/1.1/help/configuration.json", *TAnswer::Parse("delay:1500"));
        // A fixed clock so every log line carries a known stamp.
        TLogPage log([] { return EncodeDateTime(2014, 4, 13, 18, 17, 5); });
        TClient client(service, service.Host(),
                       [&log](const std::string& text1, const std::string& text2) {
                           log.MessageCallBack(text1, text2);
                       });
        // With the access token set, the start-up check has something to send.
        client.Bot.SetAccessToken(service.AccessToken(), service.AccessTokenSecret());
        TAuthorizationPage page({});
        page.SetTwitterBot(&client.Bot);
        page.SetOutputMemo([&log](const std::string& text) { log.OutputMemo(text); });
        page.SetStartState(true);
        page.Memo2->setPlainText(QStringLiteral("手で投稿"));
        TConfigurationRequests requests(log);
        requests.SetTwitterBot(&client.Bot);

        // "投稿" while the start-up check waits for the slow service.
        QTimer::singleShot(200, &page, [&page] { page.Button3->click(); });
        requests.Timer2Timer();
        // One request, the configuration call; the refused post never reached the service.
        QCOMPARE(service.RequestCount(), std::size_t(1));
        QVERIFY2(log.Text().startsWith(QStringLiteral("2014/04/13 18:17:05 - 投稿していません: ")),
                 qPrintable(log.Text()));
        // The refusal is also recorded in the error log under Button3Click.
        QVERIFY(ErrorLog().find("-TOptionsForm.Button3Click:the client was busy") !=
                std::string::npos);
        // The memo keeps the text so it can be sent again.
        QCOMPARE(page.Memo2->toPlainText(), QStringLiteral("手で投稿"));

        // Pressed again once the check is over, it posts.
        page.Button3->click();
        QCOMPARE(service.Requests().back().Field("status"), std::string("手で投稿"));
    }

    // 139 characters go form-encoded, 140 and more go multipart, so the switch lies between 139
    // and 140.
    void LongTextsGoAsMultipart_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("multipart");
        QTest::newRow("139") << 139 << false;
        QTest::newRow("140") << 140 << true;
        QTest::newRow("200") << 200 << true;
    }
    void LongTextsGoAsMultipart() {
        QFETCH(int, length);
        QFETCH(bool, multipart);
        TTestService service;
        TClient client(service, service.Host());
        client.Bot.SetAccessToken(service.AccessToken(), service.AccessTokenSecret());
        TAuthorizationPage page({});
        page.SetTwitterBot(&client.Bot);
        page.SetStartState(true);

        // One repeated character inside the Basic Multilingual Plane, so length is both the UTF-16
        // and the character count.
        page.Memo2->setPlainText(QString(length, QChar(u'揺')));
        page.Button3->click();
        const auto requests = service.Requests();
        QCOMPARE(requests.size(), std::size_t(1));
        QCOMPARE(requests[0].Path, std::string("/1.1/statuses/update.json"));
        QCOMPARE(requests[0].Header("Content-Type").starts_with("multipart/form-data"), multipart);
        // Both encodings must deliver the same text.
        QCOMPARE(requests[0].Field("status"), QString(length, QChar(u'揺')).toStdString());
    }

    // With no server, step 1 fails and leaves the flow at its start with step 1 enabled again.
    void StepOneWithoutAServerCanBeRepeated() {
        TTestService service;
        // Stopped before the client is built, so every request fails.
        service.Stop();
        TClient client(service, service.Host(),
                       [](const std::string& text1, const std::string& text2) {
                           // What the log page does with an error report.
                           if (text1.starts_with("Error: "))
                               WriteErrorLog(text1.substr(7), text2);
                       });
        TAuthorizationPage page({});
        page.SetTwitterBot(&client.Bot);
        page.SetStartState(false);

        page.Button9->click();
        QCOMPARE(client.Bot.OAuthStep(), osStart);
        QCOMPARE(Enabled(page), (TEnabled{true, false, false, false}));
        QVERIFY(ErrorLog().find("-GetRequestToken:") != std::string::npos);
    }

    // A PIN the service rejects with HTTP 401 reaches no callback, leaves the bot waiting for a
    // verifier, and disables all four buttons.
    void WrongPinLeavesEveryStepDisabled() {
        TTestService service;
        TClient client(service, service.Host());
        int received = 0;
        TAuthorizationPage page(
            [&received](const std::string&, const std::string&) { ++received; });
        page.SetTwitterBot(&client.Bot);
        page.SetStartState(false);
        page.Button9->click();
        page.Button10->click();
        // A leading space and wrong digits; the check below shows the PIN is not trimmed.
        page.Edit2->setText(QStringLiteral(" 0000000"));
        page.Button11->click();
        QCOMPARE(client.Bot.OAuthStep(), osRequestVerifier);
        QCOMPARE(received, 0);
        QCOMPARE(Enabled(page), (TEnabled{false, false, false, false}));
        QVERIFY(client.Reports.back().starts_with("Error: GetAccessToken: HTTP/1.1 401"));
        // The PIN went out exactly as typed.
        QCOMPARE(service.Requests().back().Field("oauth_verifier"), std::string(" 0000000"));
    }

    // Three guards: no bot, a bot without authorization, and steps 2 and 3 before step 1; none
    // sends a request or reports anything.
    void WithoutAClientOrAuthorisationNothingIsSent() {
        TTestService service;
        TClient client(service, service.Host());
        TAuthorizationPage page({});
        page.Memo2->setPlainText(QStringLiteral("x"));
        // Enabled by hand, because without SetStartState the design state keeps posting disabled.
        page.Button3->setEnabled(true);
        page.Button3->click(); // no client
        page.SetTwitterBot(&client.Bot);
        page.Button3->click(); // not authorised
        // Still enabled from the design state, but the bot has not been through step 1.
        page.Button10->click();
        page.Button11->click();
        QCOMPARE(service.RequestCount(), std::size_t(0));
        QVERIFY(client.Reports.empty());
    }

    // The counter follows typing and undo but not the clear button.
    void CounterCountsOnlyTheUsersEdits() {
        TAuthorizationPage page({});
        page.show();
        page.Memo2->setFocus();
        QTest::keyClicks(page.Memo2, QStringLiteral("ab"));
        QTest::keyClick(page.Memo2, Qt::Key_Return);
        QTest::keyClicks(page.Memo2, QStringLiteral("x"));
        // Four keys give 5: the Return counts as two, matching the "\r\n" a post sends for a line
        // break.
        QCOMPARE(page.Label1->text(), QStringLiteral("文字数: 5 / 140"));
        QCOMPARE(page.TwitCount(), 5);

        page.Button4->click();
        QVERIFY(page.Memo2->toPlainText().isEmpty());
        // Clear empties the box but leaves the count at 5.
        QCOMPARE(page.Label1->text(), QStringLiteral("文字数: 5 / 140"));

        TypeText(page.Memo2, QStringLiteral("𠀋y"));
        // "𠀋y" counts 3: the first character takes two UTF-16 units, y one.
        QCOMPARE(page.Label1->text(), QStringLiteral("文字数: 3 / 140"));

        // Undoing is the user's edit too, also back to the cleared box.
        QTest::keyClick(page.Memo2, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(page.Memo2->toPlainText().isEmpty());
        // Undo restores the empty box, and the count follows to 0.
        QCOMPARE(page.Label1->text(), QStringLiteral("文字数: 0 / 140"));
    }

    // The log page's configuration button writes a blank line, a heading, the report line and the
    // answer, each on its own line.
    void ConfigurationButtonWritesFourLines() {
        TTestService service;
        TLogPage log([] { return EncodeDateTime(2014, 4, 13, 18, 17, 5); });
        TClient client(service, service.Host(),
                       [&log](const std::string& text1, const std::string& text2) {
                           log.MessageCallBack(text1, text2);
                       });
        TConfigurationRequests requests(log);
        requests.SetTwitterBot(&client.Bot);

        // Without an access token the button sends nothing and writes nothing.
        log.Button22()->click(); // not authorised: nothing
        QCOMPARE(log.Text(), QString());
        QCOMPARE(service.RequestCount(), std::size_t(0));

        client.Bot.SetAccessToken(service.AccessToken(), service.AccessTokenSecret());
        // Gives the log a first line, so splitting yields six pieces: that line, blank, heading,
        // report, answer, and the empty piece after the final newline.
        log.OutputMemo("Show");
        log.Button22()->click();
        QStringList lines = log.Text().split(QLatin1Char('\n'));
        QVERIFY2(lines.size() == 6, qPrintable(log.Text()));
        QCOMPARE(lines[1], QString());
        QCOMPARE(lines[2], QStringLiteral("-------- Configuration --------"));
        QCOMPARE(lines[3], QStringLiteral("2014/04/13 18:17:05: Info: GetConfiguration: OK"));
        QVERIFY(lines[4].startsWith(QStringLiteral("{\"characters_reserved_per_media\"")));
        QCOMPARE(lines[5], QString());

        // A failed request still gives the heading and the blank lines.
        log.Button2()->click();
        log.OutputMemo("Show");
        service.SetAnswer("/1.1/help/configuration.json", *TAnswer::Parse("503"));
        log.Button22()->click();
        // No report line and no answer; the 503 goes to the error log instead.
        QCOMPARE(log.Text(), QStringLiteral("2014/04/13 18:17:05 - Show\n\n"
                                            "-------- Configuration --------\n\n"));
        QVERIFY(ErrorLog().find("-GetConfiguration:HTTP/1.1 503") != std::string::npos);
    }

    void FirstCheckIsSilent_data() {
        QTest::addColumn<bool>("fails");
        QTest::newRow("works") << false;
        QTest::newRow("fails") << true;
    }
    // The start-up check runs once from Timer2 and writes no report lines and no info or error log
    // entries.
    void FirstCheckIsSilent() {
        QFETCH(bool, fails);
        TTestService service;
        if (fails)
            service.SetAnswer("/1.1/help/configuration.json", *TAnswer::Parse("503"));
        TLogPage log;
        TClient client(service, service.Host(),
                       [&log](const std::string& text1, const std::string& text2) {
                           log.MessageCallBack(text1, text2);
                       });
        client.Bot.SetAccessToken(service.AccessToken(), service.AccessTokenSecret());
        TConfigurationRequests requests(log);
        requests.SetTwitterBot(&client.Bot);
        // A ten-second interval, and the timer runs only after Start.
        QCOMPARE(requests.Timer2->interval(), 10000);
        QVERIFY(!requests.Timer2->isActive());
        requests.Start();
        QVERIFY(requests.Timer2->isActive());

        // Called directly instead of waiting; it stops Timer2 and clears the first-check flag.
        requests.Timer2Timer();
        QVERIFY(!requests.Timer2->isActive());
        QVERIFY(!log.SSLFirstCheck());
        QCOMPARE(service.RequestCount(), std::size_t(1));
        if (fails) {
            QCOMPARE(log.Text(), QString());
            QCOMPARE(ErrorLog(), std::string());
        } else {
            // Only the configuration text, without heading or report line.
            QVERIFY(log.Text().startsWith(QLatin1Char('{')));
            QVERIFY(log.Text().size() > 100);
            QVERIFY(!log.Text().contains(QStringLiteral("Info:")));
        }
        QCOMPARE(ReadWholeFile(FFolder->File("TobrelInfo.log")), std::string());
    }

    // With no access token, and then with no bot at all, the check sends nothing and writes
    // nothing.
    void FirstCheckWithoutTokensSendsNothing() {
        TTestService service;
        TLogPage log;
        TClient client(service, service.Host());
        TConfigurationRequests requests(log);
        requests.SetTwitterBot(&client.Bot);
        requests.Timer2Timer();
        requests.SetTwitterBot(nullptr);
        requests.Timer2Timer();
        QCOMPARE(service.RequestCount(), std::size_t(0));
        QCOMPARE(log.Text(), QString());
    }
};

QTEST_MAIN(TAuthorizationPageTest)
#include "authorization_page_test.moc"
