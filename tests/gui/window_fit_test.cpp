// The options window on a laptop screen: an offscreen screen of 1280 x 720,
// the window placed and sized inside it, and every page's last control
// reachable by scrolling.

#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

#include "options/account_editor.h"
#include "options/options_form.h"
#include "options/page_scrolling.h"
#include "options/posting_page.h"
#include "options/window_placement.h"
#include "settings/ini_file.h"
#include "temp_folder.h"

using namespace tobrel;

namespace {

// The control of a page that lies lowest (the one a user reaches last).
QWidget* LastControl(QWidget* contents) {
    QWidget* last = nullptr;
    int lastBottom = -1;
    for (QWidget* child : contents->findChildren<QWidget*>()) {
        if (child->isHidden() || child->focusPolicy() == Qt::NoFocus ||
            child->focusProxy() != nullptr)
            continue;
        const int bottom = child->mapTo(contents, QPoint(0, child->height())).y();
        if (bottom > lastBottom) {
            lastBottom = bottom;
            last = child;
        }
    }
    return last;
}

// Lets a page come to rest: a layout that changes shows or hides the scroll
// bars through queued calls, which change the room the layout has, over a
// few rounds of events.
void Settle() {
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
}

} // namespace

class TWindowFitTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<tobrel::test::TProgramFolder> FFolder;

private slots:
    void init() { FFolder = std::make_unique<tobrel::test::TProgramFolder>(); }
    void cleanup() { FFolder.reset(); }

    void PlacementKeepsTheWindowInsideTheAvailableArea_data() {
        QTest::addColumn<QPoint>("wanted");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<QSize>("placedSize");
        // A screen of 1280 x 800 with a 32 px panel on top; frames of 4 px
        // with a 36 px title bar; the window's minimum 560 x 200.
        QTest::newRow("fits where it is") << QPoint(200, 100) << QSize(700, 500) << QPoint(200, 100)
                                          << QSize(700, 500);
        QTest::newRow("791 px tall at top 220") << QPoint(200, 220) << QSize(700, 791)
                                                   << QPoint(200, 32) << QSize(700, 728);
        QTest::newRow("bottom edge moved in") << QPoint(200, 600) << QSize(700, 500)
                                              << QPoint(200, 260) << QSize(700, 500);
        QTest::newRow("right edge moved in") << QPoint(1000, 100) << QSize(700, 500)
                                             << QPoint(572, 100) << QSize(700, 500);
        QTest::newRow("under the panel") << QPoint(-50, 0) << QSize(700, 500) << QPoint(0, 32)
                                         << QSize(700, 500);
        QTest::newRow("off the screen: centred") << QPoint(-30000, 40000) << QSize(700, 500)
                                                 << QPoint(286, 146) << QSize(700, 500);
        QTest::newRow("never below the minimum") << QPoint(0, 32) << QSize(2000, 100)
                                                 << QPoint(0, 32) << QSize(1272, 200);
    }
    void PlacementKeepsTheWindowInsideTheAvailableArea() {
        QFETCH(QPoint, wanted);
        QFETCH(QSize, size);
        QFETCH(QPoint, position);
        QFETCH(QSize, placedSize);
        const TWindowPlacement placed = PlaceWindow(QRect(0, 32, 1280, 768), wanted, size,
                                                    QSize(560, 200), QMargins(4, 36, 4, 4));
        QCOMPARE(placed.Position, position);
        QCOMPARE(placed.Size, placedSize);
    }

    // A place the window was moved to only so that it fits is not the
    // user's: the settings file keeps its own.
    void OnALaptopScreenEveryControlIsReachable() {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(available.size(), QSize(1280, 720));
        TIniFile ini(FFolder->File("Tobrel.ini"));
        ini.WriteString("MainForm", "Left", "200");
        ini.WriteString("MainForm", "Top", "220");
        {
            TOptionsForm form(&ini);
            // Smaller than its pages need: that is what the scroll areas are for.
            QVERIFY(form.minimumSizeHint().height() < 400);
            form.ShowOptions();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QTRY_VERIFY(available.contains(form.frameGeometry()));
            QCOMPARE(form.minimumSize(), form.maximumSize());

            int scrolled = 0;
            for (int i = 0; i < form.PageControl1->count(); ++i) {
                QWidget* page = form.PageControl1->widget(i);
                form.PageControl1->setCurrentIndex(i);
                TPageScrollArea* area = PageScrollArea(page);
                QVERIFY2(area, qPrintable(form.PageControl1->tabText(i)));
                // Laid out for its place once shown.
                QTRY_VERIFY(area->isVisible() && area->viewport()->height() > 0);
                QCoreApplication::processEvents();
                QWidget* last = LastControl(area->widget());
                QVERIFY2(last, qPrintable(form.PageControl1->tabText(i)));
                area->ensureWidgetVisible(last, 0, 0);
                const QRect shown(last->mapTo(area->viewport(), QPoint(0, 0)), last->size());
                QVERIFY2(area->viewport()->rect().contains(shown),
                         qPrintable(form.PageControl1->tabText(i) + QStringLiteral(": ") +
                                    last->objectName()));
                if (area->verticalScrollBar()->maximum() > 0)
                    ++scrolled;
            }
            // The pages do not all fit this screen: some are reached by scrolling.
            QVERIFY(scrolled > 0);
            form.hide();
        }
        QCOMPARE(ini.ReadString("MainForm", "Left", ""), std::string("200"));
        QCOMPARE(ini.ReadString("MainForm", "Top", ""), std::string("220"));
    }

    // Ten accounts on the "投稿設定" page of a laptop screen: the list shows
    // them all at once, and each one's settings and rules are reached.
    void TenAccountsOnALaptopScreen() {
        TIniFile ini(FFolder->File("Tobrel.ini"));
        // X, the first account of each of the six services and three more.
        for (const char* section : {"Misskey.2", "Discord.2", "Telegram.2"})
            ini.WriteString(section, "Enabled", "1");
        ini.WriteString("Misskey.2", "Areas", "350,351,352,360,361");
        TOptionsForm form(&ini);
        form.ShowOptions();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_VERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(
            form.frameGeometry()));
        form.PageControl1->setCurrentWidget(form.TabSheet7);
        TPageScrollArea* area = PageScrollArea(form.TabSheet7);
        QTRY_VERIFY(area && area->isVisible() && area->viewport()->height() > 0);
        QTreeWidget* list = form.TabSheet7->AccountList;
        QCOMPARE(list->topLevelItemCount(), 10);
        area->ensureWidgetVisible(list, 0, 0);
        QCoreApplication::processEvents();
        // Every row at once, without scrolling the list.
        QCOMPARE(list->verticalScrollBar()->maximum(), 0);
        const QRect shown(list->mapTo(area->viewport(), QPoint(0, 0)), list->size());
        QVERIFY(area->viewport()->rect().contains(shown));
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            list->setCurrentItem(list->topLevelItem(i));
            Settle();
            QWidget* last = LastControl(area->widget());
            QVERIFY(last);
            area->ensureWidgetVisible(last, 0, 0);
            const QRect lastShown(last->mapTo(area->viewport(), QPoint(0, 0)), last->size());
            QVERIFY2(area->viewport()->rect().contains(lastShown),
                     qPrintable(list->topLevelItem(i)->text(0) + QStringLiteral(": ") +
                                last->objectName()));
        }
        form.hide();
    }

    // Every page, and the "投稿設定" page with each account chosen (each
    // service's settings are laid out anew), fits the window's width on a
    // laptop screen: nothing scrolls sideways or is cut at the right edge.
    void EveryPageFitsTheWindowsWidth() {
        TIniFile ini(FFolder->File("Tobrel.ini"));
        for (const char* section : {"Misskey.2", "Discord.2", "Telegram.2", "Webhook"})
            ini.WriteString(section, "Enabled", "1");
        TOptionsForm form(&ini);
        form.ShowOptions();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_VERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(
            form.frameGeometry()));
        const auto fits = [&](const QString& what) {
            const int index = form.PageControl1->currentIndex();
            TPageScrollArea* area = PageScrollArea(form.PageControl1->widget(index));
            QVERIFY2(area, qPrintable(what));
            QTRY_VERIFY(area->isVisible() && area->viewport()->width() > 0);
            Settle();
            // The page's narrowest beside the scroll bar it may need.
            const int wanted = area->widget()->minimumSizeHint().width();
            const int room = area->maximumViewportSize().width() -
                             area->verticalScrollBar()->sizeHint().width();
            QVERIFY2(wanted <= room, qPrintable(QStringLiteral("%1: %2 px wanted in %3 px")
                                                    .arg(what)
                                                    .arg(wanted)
                                                    .arg(room)));
            QVERIFY2(!area->horizontalScrollBar()->isVisible(), qPrintable(what));
            // Pictures to look at: TOBREL_SCREENS=FOLDER.
            if (!qEnvironmentVariableIsEmpty("TOBREL_SCREENS"))
                form.grab().save(qEnvironmentVariable("TOBREL_SCREENS") + QStringLiteral("/") +
                                 what + QStringLiteral(".png"));
        };
        for (int i = 0; i < form.PageControl1->count(); ++i) {
            form.PageControl1->setCurrentIndex(i);
            fits(form.PageControl1->tabText(i));
            if (QTest::currentTestFailed())
                return;
        }
        form.PageControl1->setCurrentWidget(form.TabSheet7);
        QTreeWidget* list = form.TabSheet7->AccountList;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            list->setCurrentItem(list->topLevelItem(i));
            fits(list->topLevelItem(i)->text(0) + QString::number(i));
            if (QTest::currentTestFailed())
                return;
            // An address refused, with its reason below the box: a long
            // address that cannot break makes no page wider either.
            TAccountEditor* editor = form.TabSheet7->AccountEditor;
            for (QLineEdit* box : editor->findChildren<QLineEdit*>()) {
                const bool checked =
                    box == editor->Host ||
                    editor->findChild<QLabel*>(box->objectName() + QStringLiteral("Reason"));
                if (box->isHidden() || !checked)
                    continue;
                box->setText(QStringLiteral("https://receiver.example/tobrel/hooks/"
                                            "0123456789abcdef0123456789abcdef0123456789"));
                QTest::keyClick(box, Qt::Key_Return);
            }
            fits(list->topLevelItem(i)->text(0) + QString::number(i) + QStringLiteral("-refused"));
            if (QTest::currentTestFailed())
                return;
        }
        form.hide();
    }

    // Moved by the user, the window's new place is stored.
    void APlaceTheUserChoseIsStored() {
        TIniFile ini(FFolder->File("Tobrel.ini"));
        ini.WriteString("MainForm", "Left", "30");
        ini.WriteString("MainForm", "Top", "0");
        {
            TOptionsForm form(&ini);
            form.ShowOptions();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QTRY_COMPARE(form.pos(), QPoint(30, 0));
            form.move(100, 0);
            form.hide();
        }
        QCOMPARE(ini.ReadString("MainForm", "Left", ""), std::string("100"));
        QCOMPARE(ini.ReadString("MainForm", "Top", ""), std::string("0"));
    }
};

// One offscreen screen of 1280 x 720, whatever QT_QPA_PLATFORM says.
int main(int argc, char* argv[]) {
    const QString config = QDir::temp().filePath(
        QStringLiteral("tobrel-window-fit-%1.json").arg(QCoreApplication::applicationPid()));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 2;
    file.write(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1280, "height": 720,
                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    int result = 0;
    {
        QApplication app(argc, argv);
        TWindowFitTest test;
        result = QTest::qExec(&test, argc, argv);
    }
    QFile::remove(config);
    return result;
}

#include "window_fit_test.moc"
