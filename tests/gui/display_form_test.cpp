/*
 * Checks TDisplayForm, a fixed-size window with an editable memo and an OK button. It covers the
 * captions, how SetText splits CR LF, LF and lone CR into lines while replacing earlier text, and
 * that ShowModalText blocks as a modal dialog until OK is clicked.
 */
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "options/display_form.h"

using namespace tobrel;

class TDisplayFormTest : public QObject {
    Q_OBJECT

private slots:
    void Captions() {
        TDisplayForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("表示例"));
        QCOMPARE(form.Button1->text(), QStringLiteral("OK"));
        QVERIFY(!form.Memo1->isReadOnly());
        QCOMPARE(form.minimumSize(), form.maximumSize());
    }

    // Each row gives the input, the expected block count and the plain text. The trailing CR LF in
    // the first row leaves an empty third block, and an empty string still makes one block.
    void SetTextSplitsAtLineBreaks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("shown");
        QTest::newRow("crlf") << "一行目\r\n二行目\r\n" << 3 << "一行目\n二行目\n";
        QTest::newRow("lf") << "a\nb" << 2 << "a\nb";
        QTest::newRow("lone cr") << "a\rb" << 2 << "a\nb";
        QTest::newRow("empty") << "" << 1 << "";
    }
    void SetTextSplitsAtLineBreaks() {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QFETCH(QString, shown);
        TDisplayForm form;
        // Text set first must be fully replaced by the second call.
        form.SetText("old text\r\nthat goes");
        form.SetText(text.toStdString());
        QCOMPARE(form.Memo1->blockCount(), lines);
        QCOMPARE(form.Memo1->toPlainText(), shown);
    }

    void ShowModalTextReturnsAfterOK() {
        TDisplayForm form;
        bool wasModal = false;
        QString seen;
        // The zero-delay timer fires inside the modal loop started by ShowModalText, so it can see
        // the modal widget and click OK; without that click the call would not return.
        QTimer::singleShot(0, [&] {
            wasModal = QApplication::activeModalWidget() == &form;
            seen = form.Memo1->toPlainText();
            form.Button1->click();
        });
        form.ShowModalText("例\r\n/x/UpImages/Img0001.png");
        QVERIFY(wasModal);
        QCOMPARE(seen, QStringLiteral("例\n/x/UpImages/Img0001.png"));
        QVERIFY(!form.isVisible());
    }
};

QTEST_MAIN(TDisplayFormTest)
#include "display_form_test.moc"
