// Qt's own words in the program's language: the buttons Qt names itself and
// the context menu of a text box read in Japanese once Qt's translation is
// loaded.

#include <memory>

#include <QAction>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include "app/qt_translation.h"

using namespace tobrel;

class TQtTranslationTest : public QObject {
    Q_OBJECT

  private slots:
    void QtsButtonsAndMenusSpeakJapanese() {
        const QString file =
            QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ja.qm");
        // The test skips instead of failing when Qt's translations path has no qtbase_ja.qm.
        if (!QFileInfo::exists(file))
            QSKIP("Qt's Japanese translation is not installed (qt6-translations-l10n)");
        // The translation goes on the running application, so widgets built after this line get
        // translated texts.
        QVERIFY(InstallQtTranslation(*QCoreApplication::instance()));

        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
        QMessageBox box(QMessageBox::Question, QStringLiteral("Tobrel"), QStringLiteral("?"),
                        QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.button(QMessageBox::No)->text(), QStringLiteral("いいえ(&N)"));

        QLineEdit edit(QStringLiteral("震度"));
        // createStandardContextMenu returns a new menu that the caller owns, hence the unique_ptr.
        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList texts;
        for (const QAction* action : menu->actions())
            if (!action->isSeparator())
                texts << action->text();
        // A menu with texts keeps the English checks below from passing on nothing.
        QVERIFY(!texts.isEmpty());
        // The test checks that the English texts are absent rather than matching exact Japanese.
        // On failure, the message lists every text in the menu.
        for (const QString& english :
             {QStringLiteral("&Undo"), QStringLiteral("&Paste"), QStringLiteral("Select All")})
            QVERIFY2(!texts.contains(english), qPrintable(texts.join(QStringLiteral(" | "))));
    }
};

QTEST_MAIN(TQtTranslationTest)
#include "qt_translation_test.moc"
