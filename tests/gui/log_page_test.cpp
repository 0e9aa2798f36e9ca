/*
 * Checks the log page of the options window: stamped memo lines, how client reports are routed by
 * their first text to the page and the two log files, the switch that silences reports during the
 * first SSL check, and the clear button. Each page gets FixedNow as its clock, so page stamps are
 * known. Each test gets a fresh program folder to hold TobrelInfo.log and TobrelError.log.
 */
#include <memory>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "common/date_time.h"
#include "common/program_folder.h"
#include "options/log_page.h"
#include "temp_folder.h"

using namespace tobrel;
using tobrel::test::ReadWholeFile;
using tobrel::test::TProgramFolder;

namespace {

// The clock handed to every page; each stamp it gives reads 2014/04/13 18:17:05.
TDateTime FixedNow() {
    return EncodeDateTime(2014, 4, 13, 18, 17, 5);
}

} // namespace

class TLogPageTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TProgramFolder> FFolder;

private slots:
    void init() { FFolder = std::make_unique<TProgramFolder>(); }
    void cleanup() { FFolder.reset(); }

    // OutputMemo puts the stamp and " - " before the text and joins lines with a single "\n", with
    // none after the last.
    void OutputMemoStampsEachLine() {
        TLogPage page(FixedNow);
        page.OutputMemo("Received");
        page.OutputMemo("AreaCode: 350");
        QCOMPARE(page.Text(), QStringLiteral("2014/04/13 18:17:05 - Received\n"
                                             "2014/04/13 18:17:05 - AreaCode: 350"));
    }

    // A report whose first text starts with "Error: " skips the page and goes to the error log
    // without that word. Any other goes to the page as stamp, ": " and both texts, and to the info
    // log with its word kept and a bare ":" between the texts. "short" has no colon after Error
    // and "later" has Error only in second place, so both go the info way.
    void MessageCallBackRoutesByPrefix_data() {
        QTest::addColumn<QString>("text1");
        QTest::addColumn<QString>("text2");
        QTest::addColumn<QString>("pageText");
        QTest::addColumn<QString>("infoLog");
        QTest::addColumn<QString>("errorLog");
        QTest::newRow("info") << "Info: GetTweets" << "OK"
                              << "2014/04/13 18:17:05: Info: GetTweets: OK"
                              << "-Info: GetTweets:OK\r\n" << "";
        QTest::newRow("error") << "Error: GetTweets" << "HTTP/1.1 401 Unauthorized" << ""
                               << "" << "-GetTweets:HTTP/1.1 401 Unauthorized\r\n";
        QTest::newRow("short") << "Error" << "x" << "2014/04/13 18:17:05: Error: x"
                               << "-Error:x\r\n" << "";
        QTest::newRow("later") << "Info: Error: PostTweet" << "OK"
                               << "2014/04/13 18:17:05: Info: Error: PostTweet: OK"
                               << "-Info: Error: PostTweet:OK\r\n" << "";
        QTest::newRow("japanese") << "Info: PostTweet" << "投稿しました"
                                  << "2014/04/13 18:17:05: Info: PostTweet: 投稿しました"
                                  << "-Info: PostTweet:投稿しました\r\n" << "";
    }
    void MessageCallBackRoutesByPrefix() {
        QFETCH(QString, text1);
        QFETCH(QString, text2);
        QFETCH(QString, pageText);
        QFETCH(QString, infoLog);
        QFETCH(QString, errorLog);
        TLogPage page(FixedNow);
        page.MessageCallBack(text1.toStdString(), text2.toStdString());
        QCOMPARE(page.Text(), pageText);
        const QString info = QString::fromStdString(ReadWholeFile(FFolder->File("TobrelInfo.log")));
        const QString error =
            QString::fromStdString(ReadWholeFile(FFolder->File("TobrelError.log")));
        // The log files stamp the real time; only what follows the stamp counts.
        QCOMPARE(info.mid(19), infoLog);
        // mid(19) skips a stamp as long as "2014/04/13 18:17:05"; a file with nothing in it, or
        // nothing past its stamp, compares equal to an empty expected text.
        QCOMPARE(error.mid(19), errorLog);
    }

    // While the switch is on, info and error reports are both dropped before reaching the page or
    // a file, so neither log file is created; switching it off lets the next report through as
    // usual.
    void SSLFirstCheckDropsEveryReport() {
        TLogPage page(FixedNow);
        page.SetSSLFirstCheck(true);
        page.MessageCallBack("Info: GetConfiguration", "OK");
        page.MessageCallBack("Error: GetConfiguration", "timed out");
        QCOMPARE(page.Text(), QString());
        QVERIFY(!QFile::exists(QString::fromStdString(FFolder->File("TobrelInfo.log"))));
        QVERIFY(!QFile::exists(QString::fromStdString(FFolder->File("TobrelError.log"))));
        page.SetSSLFirstCheck(false);
        page.MessageCallBack("Info: GetConfiguration", "OK");
        QCOMPARE(page.Text(), QStringLiteral("2014/04/13 18:17:05: Info: GetConfiguration: OK"));
    }

    // The second AppendLine carries an embedded "\r\n", so two appends make three blocks; after
    // the clear, the next stamped line is the first one, with no blank line above it.
    void ClearEmptiesAndNextLineStartsAtTop() {
        TLogPage page(FixedNow);
        QTest::mouseClick(page.Button2(), Qt::LeftButton); // on an empty page
        QCOMPARE(page.Text(), QString());
        page.AppendLine("Popup Conditions Received");
        page.AppendLine("緊急地震速報\r\nUpImages/Img0001.png");
        QCOMPARE(page.Memo1()->blockCount(), 3);
        QTest::mouseClick(page.Button2(), Qt::LeftButton);
        QCOMPARE(page.Text(), QString());
        page.OutputMemo("Show");
        QCOMPARE(page.Text(), QStringLiteral("2014/04/13 18:17:05 - Show"));
        QCOMPARE(page.Button2()->text(), QStringLiteral("クリア"));
    }
};

QTEST_MAIN(TLogPageTest)
#include "log_page_test.moc"
