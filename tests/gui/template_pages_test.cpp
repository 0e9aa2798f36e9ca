/*
 * Exercises the options window's template pages through their real widgets, checking their
 * controls, their edits of the template lists and send switches, their character counts and the
 * example post each one shows. Every test builds a TFixture, so each page works on its own
 * bulletin options, send conditions and composer, under a fixed clock and a temporary program
 * folder. Button presses that open a modal window are answered by a TModalAnswer armed just before
 * the press. The composer's example output goes to the fixture's display form, so the tests read
 * the example text from that form.
 */
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QTabBar>
#include <QtTest>

#include "bulletin/bulletin_options.h"
#include "bulletin/composer.h"
#include "bulletin/send_conditions.h"
#include "bulletin/tweet_length.h"
#include "bulletin/tweet_poster.h"
#include "common/date_time.h"
#include "common/program_folder.h"
#include "options/display_form.h"
#include "options/quake_info_page.h"
#include "options/template_pages.h"
#include "temp_folder.h"

using namespace tobrel;
using tobrel::test::TTempFolder;

namespace {

// Long after the sample bulletins, as when a user tries a template.
TDateTime FixedNow() {
    // The time of day, 09:30:15, is what the example tweets below expect after "現在".
    return EncodeDateTime(2026, 12, 13, 9, 30, 15);
}

// Returns the list's item texts in row order, for comparing whole lists at once.
QStringList Items(const QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

// Converts template entries to a QStringList so they compare directly with Items().
QStringList Strings(const TTemplate& entries) {
    QStringList items;
    for (const std::string& entry : entries)
        items << QString::fromStdString(entry);
    return items;
}

// Answers the next modal window: records the example dialog's text or the
// message box's text and closes it.
struct TModalAnswer {
    bool Shown = false;
    QString Text;

    // The zero-delay timer fires only once an event loop runs, which is the modal loop the next
    // click opens, so the lambda finds that window as the active modal widget. It captures this,
    // so the answer must outlive the press. When neither kind of window is active, Shown stays
    // false.
    void Arm() {
        QTimer::singleShot(0, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* form = qobject_cast<TDisplayForm*>(modal)) {
                Shown = true;
                // The text is read before the form closes, because closing ends the modal loop and
                // the click that opened it returns.
                Text = form->Memo1->toPlainText();
                form->Button1->click();
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                Shown = true;
                Text = box->text();
                box->accept();
            }
        });
    }
};

// Records the tweets the composer posts.
struct TRecordingPoster : TTweetPoster {
    std::vector<std::string> Texts;
    // Both overloads only record the text and return an empty string, so no post ever leaves the
    // test.
    std::string PostTweet(const std::string& text) override {
        Texts.push_back(text);
        return {};
    }
    std::string PostTweet(const std::string& text, const std::string&) override {
        Texts.push_back(text);
        return {};
    }
};

// Everything a template page needs, wired as the options window wires it.
struct TFixture {
    // Declared first, so the temporary folder exists before the members that follow and is removed
    // only after them.
    TTempFolder Folder;
    TBulletinOptions Options;
    TSendConditions Conditions;
    TFieldList CountBase = MakeCountBase();
    TFieldList CountBaseKMM = MakeCountBaseKMM();
    TFieldList CountBaseQuakeInfo = MakeCountBaseQuakeInfo();
    TFieldList CountBaseTsunamiInfo = MakeCountBaseTsunamiInfo();
    // Members are built in declaration order, so Options and Conditions already exist when the
    // composer takes them.
    TBulletinComposer Composer{Options, Conditions};
    TDisplayForm DisplayForm;

    TFixture() {
        // Pointing the program directory at the temporary folder is why the example image paths
        // below begin with Folder.Path().
        SetExeDir(Folder.Path());
        Composer.SetClock(FixedNow);
        Composer.SetProgramFolder(Folder.Path());
        // Routes the composer's example output to the fixture's form, which TModalAnswer
        // recognises as a TDisplayForm.
        Composer.SetExampleDisplay(
            [this](const std::string& text) { DisplayForm.ShowModalText(text); });
    }
};

} // namespace

class TTemplatePagesTest : public QObject {
    Q_OBJECT

private slots:
    void EewPageControls() {
        TFixture f;
        TEewTemplatePage page(f.Options, f.CountBase, f.Composer);
        // The object names tested here and below are the lookup names of the page's widgets, so
        // renaming a widget fails these checks.
        QCOMPARE(page.objectName(), QStringLiteral("TabSheet2"));
        QCOMPARE(Items(page.SourceList),
                 QStringList({"現在日時",      "現在時間",         "地震 ID",
                              "報番号",        "最終報",           "発表時刻",
                              "受信時刻",      "地震発生時刻",     "震央地名",
                              "震央コード",    "震源の緯度・経度", "マグニチュード",
                              "震源の深さ",    "現在地の予想震度", "最大震度",
                              "予想最大長周期地震動階級",
                              "P波の猶予時間", "S波の猶予時間",    "精度",
                              "EEW確度",       "現在地の警報",     "警報地域の数",
                              "計算結果",      "震源地図URL",      "メイン画像URL",
                              "対象地域の予想震度"}));
        QCOMPARE(page.SourceList->objectName(), QStringLiteral("ListBox1"));
        QCOMPARE(page.TemplateList->objectName(), QStringLiteral("ListBox2"));
        QCOMPARE(page.LiteralBox->objectName(), QStringLiteral("StringBox"));
        QCOMPARE(page.CountLabel->objectName(), QStringLiteral("Label2"));
        QCOMPARE(page.CountLabel->text(), QStringLiteral("文字数:"));
        QCOMPARE(page.CheckBox5->text(), QStringLiteral("緊急地震速報をTweetする"));
        // The EEW posting switch starts on with the default options.
        QVERIFY(page.CheckBox5->isChecked());

        QStringList groups;
        for (const QGroupBox* group : page.findChildren<QGroupBox*>())
            groups << group->title();
        QCOMPARE(groups, QStringList({"EEW 情報", "文字情報", "区切り文字", "選択された項目"}));
        const char* const radios[4][2] = {{"RadioButton1", "半角空白"},
                                          {"RadioButton2", "全角空白"},
                                          {"RadioButton3", "カンマ"},
                                          {"RadioButton4", "改行"}};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(page.Radio[i]->objectName(), QString::fromUtf8(radios[i][0]));
            QCOMPARE(page.Radio[i]->text(), QString::fromUtf8(radios[i][1]));
            // Only the first separator, the half-width space, starts checked.
            QCOMPARE(page.Radio[i]->isChecked(), i == 0);
        }
        const std::pair<QPushButton*, const char*> buttons[] = {
            {page.AddItemButton, "Button6"},       {page.AddLiteralButton, "Button12"},
            {page.AddSeparatorButton, "Button14"}, {page.DeleteButton, "Button5"},
            {page.DownButton, "Button7"},          {page.UpButton, "Button8"},
            {page.ExampleButton, "Button13"}};
        for (const auto& [button, name] : buttons)
            QCOMPARE(button->objectName(), QString::fromLatin1(name));
        QCOMPARE(page.AddItemButton->text(), QStringLiteral("追加 →"));
        QCOMPARE(page.DeleteButton->text(), QStringLiteral("← 削除"));
        QCOMPARE(page.UpButton->text(), QStringLiteral("↑"));
        QCOMPARE(page.DownButton->text(), QStringLiteral("↓"));
        QCOMPARE(page.ExampleButton->text(), QStringLiteral("出力例"));

        // The default template, its estimate, and the switch bound to the core.
        QCOMPARE(Strings(f.Options.EewTemplate), Items(page.TemplateList));
        page.CountTweetChar();
        // This count comes from the default template and the count base; it is fixed here as a
        // regression value.
        QCOMPARE(page.CountLabel->text(), QStringLiteral("文字数: 133 /140"));
        page.CheckBox5->click();
        // The checkbox writes straight into the options, with no separate save step.
        QVERIFY(!f.Options.CheckBox5);
    }

    void KmmPageControls() {
        TFixture f;
        TKmmTemplatePage page(f.Options, f.CountBaseKMM, f.Composer);
        QCOMPARE(page.objectName(), QStringLiteral("TabSheet5"));
        QCOMPARE(Items(page.SourceList),
                 QStringList({"現在日時", "現在時間", "検出時刻", "報番号", "推定震度",
                              "検出都道府県の数", "検出都道府県リスト", "メイン画像URL"}));
        // The strong-motion page has its own widget names, shifted from the EEW page's.
        QCOMPARE(page.SourceList->objectName(), QStringLiteral("ListBox3"));
        QCOMPARE(page.TemplateList->objectName(), QStringLiteral("ListBox4"));
        QCOMPARE(page.LiteralBox->objectName(), QStringLiteral("Edit1"));
        QCOMPARE(page.CountLabel->objectName(), QStringLiteral("Label3"));
        QCOMPARE(page.findChildren<QGroupBox*>().first()->title(),
                 QStringLiteral("強震モニタ監視情報"));
        for (int i = 0; i < 4; ++i)
            QCOMPARE(page.Radio[i]->objectName(), QStringLiteral("RadioButton%1").arg(i + 5));
        const std::pair<QPushButton*, const char*> buttons[] = {
            {page.AddItemButton, "Button15"},      {page.AddLiteralButton, "Button16"},
            {page.AddSeparatorButton, "Button17"}, {page.DeleteButton, "Button18"},
            {page.DownButton, "Button19"},         {page.UpButton, "Button20"},
            {page.ExampleButton, "Button21"}};
        for (const auto& [button, name] : buttons)
            QCOMPARE(button->objectName(), QString::fromLatin1(name));
        QCOMPARE(page.CheckBox1->text(), QStringLiteral("強震モニタ監視による地震検出をTweetする"));
        QCOMPARE(page.CheckBox4->text(), QStringLiteral("ログのみに出力"));
        QVERIFY(!page.CheckBox1->isChecked());
        QVERIFY(!page.CheckBox4->isChecked());
        page.CountTweetChar2();
        // The default strong-motion template counts 131 of 140.
        QCOMPARE(page.CountLabel->text(), QStringLiteral("文字数: 131 /140"));

        page.CheckBox1->click();
        page.CheckBox4->click();
        QVERIFY(f.Options.CheckBox1);
        QVERIFY(f.Options.CheckBox4);
        // The settings replaced the core state: the page follows on Refresh.
        page.TemplateList->setCurrentRow(1);
        f.Options.CheckBox1 = false;
        f.Options.KmmTemplate = {"報番号", "[x]"};
        // Refresh reloads both switches and the list from the options and clears the row chosen
        // before it.
        page.Refresh();
        QVERIFY(!page.CheckBox1->isChecked());
        QCOMPARE(Items(page.TemplateList), QStringList({"報番号", "[x]"}));
        QVERIFY(page.TemplateList->selectedItems().isEmpty());
        // With no row selected after Refresh, Delete removes nothing and both entries stay.
        page.DeleteButton->click();
        QCOMPARE(page.TemplateList->count(), 2);
    }

    void ButtonsEditTheTemplate() {
        TFixture f;
        f.Options.EewTemplate = {"報番号"};
        TEewTemplatePage page(f.Options, f.CountBase, f.Composer);
        page.CountTweetChar();
        // "報番号" alone counts 4.
        QCOMPARE(page.CountLabel->text(), QStringLiteral("文字数: 4 /140"));

        // Nothing selected in the source list: nothing added.
        page.AddItemButton->click();
        QCOMPARE(Items(page.TemplateList), QStringList({"報番号"}));

        // Row 11 is the twelfth source name in the list checked in EewPageControls.
        page.SourceList->setCurrentRow(11); // マグニチュード
        page.AddItemButton->click();
        QCOMPARE(Items(page.TemplateList), QStringList({"報番号", "マグニチュード"}));
        // An added name becomes the current row.
        QCOMPARE(page.TemplateList->currentRow(), 1);
        // The count goes from 4 to 7, so "マグニチュード" adds 3.
        QCOMPARE(page.CountLabel->text(), QStringLiteral("文字数: 7 /140"));

        // A name already there is not added again; the selection stays.
        page.TemplateList->setCurrentRow(0);
        // Names are unique: the second add is refused, and the selection does not move to the end.
        page.AddItemButton->click();
        QCOMPARE(page.TemplateList->count(), 2);
        QCOMPARE(page.TemplateList->currentRow(), 0);

        // Literals: empty adds nothing, "a" adds "[a]" and counts 1, the box
        // keeps its text and the selection stays.
        page.AddLiteralButton->click();
        QCOMPARE(page.TemplateList->count(), 2);
        page.LiteralBox->setText(QStringLiteral("a"));
        page.AddLiteralButton->click();
        // Unlike names, literals may repeat, so two presses give two "[a]".
        page.AddLiteralButton->click();
        QCOMPARE(Items(page.TemplateList), QStringList({"報番号", "マグニチュード", "[a]", "[a]"}));
        QCOMPARE(page.LiteralBox->text(), QStringLiteral("a"));
        QCOMPARE(page.TemplateList->currentRow(), 0);
        // Each "[a]" adds 1, the bracketed text only: 7 + 2 = 9.
        QCOMPARE(page.CountLabel->text(), QStringLiteral("文字数: 9 /140"));

        // Separators repeat; "カンマ" adds "<コンマ>".
        page.Radio[2]->click();
        page.AddSeparatorButton->click();
        page.AddSeparatorButton->click();
        page.Radio[3]->click();
        page.AddSeparatorButton->click();
        // The first four rows are unchanged; each separator press appends one entry.
        QCOMPARE(Items(page.TemplateList).mid(4), QStringList({"<コンマ>", "<コンマ>", "<改行>"}));
        // Each separator counts 1: 9 + 3 = 12.
        QCOMPARE(page.CountLabel->text(), QStringLiteral("文字数: 12 /140"));
        // Every button writes the list back into the options.
        QCOMPARE(Strings(f.Options.EewTemplate), Items(page.TemplateList));
    }

    void CommaInALiteralIsRefusedWithAMessage() {
        TFixture f;
        f.Options.KmmTemplate = {"報番号"};
        TKmmTemplatePage page(f.Options, f.CountBaseKMM, f.Composer);
        page.CountTweetChar2();
        // The literal holds an ASCII comma, which the page refuses.
        page.LiteralBox->setText(QStringLiteral("震度3,以上"));
        TModalAnswer answer;
        answer.Arm();
        page.AddLiteralButton->click();
        QVERIFY(answer.Shown);
        QVERIFY2(answer.Text.contains(QStringLiteral("カンマ")), qPrintable(answer.Text));
        QCOMPARE(Items(page.TemplateList), QStringList({"報番号"}));
        // Neither the list, the box nor the count changes, so the user can fix the text in place.
        QCOMPARE(page.LiteralBox->text(), QStringLiteral("震度3,以上"));
        QCOMPARE(page.CountLabel->text(), QStringLiteral("文字数: 4 /140"));
    }

    void DeleteAndMove() {
        TFixture f;
        f.Options.EewTemplate = {"[x]", "報番号", "<改行>"};
        TEewTemplatePage page(f.Options, f.CountBase, f.Composer);
        page.CountTweetChar();

        // Nothing selected: nothing moves or goes.
        page.UpButton->click();
        page.DownButton->click();
        page.DeleteButton->click();
        QCOMPARE(Items(page.TemplateList), QStringList({"[x]", "報番号", "<改行>"}));
        // Nothing is selected afterwards: a second press deletes nothing.
        QVERIFY(page.TemplateList->selectedItems().isEmpty());
        page.DeleteButton->click();
        QCOMPARE(page.TemplateList->count(), 3);

        // "報番号" is never deleted.
        page.TemplateList->setCurrentRow(1);
        page.DeleteButton->click();
        QCOMPARE(page.TemplateList->count(), 3);

        // Up on the first and down on the last change nothing.
        page.TemplateList->setCurrentRow(0);
        page.UpButton->click();
        page.TemplateList->setCurrentRow(2);
        // Moves past either end are ignored rather than wrapped.
        page.DownButton->click();
        QCOMPARE(Items(page.TemplateList), QStringList({"[x]", "報番号", "<改行>"}));

        // Moving keeps the moved entry selected.
        page.TemplateList->setCurrentRow(0);
        page.DownButton->click();
        QCOMPARE(Items(page.TemplateList), QStringList({"報番号", "[x]", "<改行>"}));
        QCOMPARE(page.TemplateList->currentRow(), 1);
        page.DownButton->click();
        // Down then Up returns "[x]" to row 1, and the selection follows it both ways.
        page.UpButton->click();
        QCOMPARE(Items(page.TemplateList), QStringList({"報番号", "[x]", "<改行>"}));
        QCOMPARE(page.TemplateList->currentRow(), 1);
        // "報番号" counts 4 and each of "[x]" and "<改行>" counts 1: 4 + 1 + 1 = 6.
        QCOMPARE(page.CountLabel->text(), QStringLiteral("文字数: 6 /140"));

        page.DeleteButton->click();
        QCOMPARE(Items(page.TemplateList), QStringList({"報番号", "<改行>"}));
        QCOMPARE(Strings(f.Options.EewTemplate), Items(page.TemplateList));
        // With "[x]" gone: 6 − 1 = 5.
        QCOMPARE(page.CountLabel->text(), QStringLiteral("文字数: 5 /140"));
    }

    void EewExampleShowsTheSampleTweet() {
        TFixture f;
        TEewTemplatePage page(f.Options, f.CountBase, f.Composer);
        TModalAnswer answer;
        answer.Arm();
        // The default options and conditions let the sample EEW pass, so the composer shows the
        // example in the display form.
        page.ExampleButton->click();
        QVERIFY(answer.Shown);
        // "09:30:15現在" comes from FixedNow, and the image path from the temporary program folder.
        const QString expected = QStringLiteral("[緊急地震速報]09:30:15現在\n"
                                                "第7報(終)　3地域に警報\n"
                                                "発生：22:49:02\n"
                                                "震源：福島県沖　37.30N 141.20E　60km\n"
                                                "規模：M5.1　最大3\n"
                                                "予想：1.8　到達　-\n") +
                                 QString::fromStdString(f.Folder.Path()) +
                                 QStringLiteral("/UpImages/Img0001.png\n"
                                                "画像の説明：緊急地震速報 第7報(終)の地図。震源 福島県沖、"
                                                "M5.1、深さ 60km、最大震度 3。3地域に警報。"
                                                "現在地の予想震度 1.8、S波 到達。");
        // Comparing line lists makes a failure point at the first line that differs.
        QCOMPARE(answer.Text.split(QLatin1Char('\n')), expected.split(QLatin1Char('\n')));
    }

    void KmmExampleShowsTheSampleTweet() {
        TFixture f;
        f.Options.CheckBox1 = true;
        // The log-only switch applies to real detections; the example still opens the dialog.
        f.Options.CheckBox4 = true; // the example is shown, not logged
        TKmmTemplatePage page(f.Options, f.CountBaseKMM, f.Composer);
        TModalAnswer answer;
        answer.Arm();
        page.ExampleButton->click();
        QVERIFY(answer.Shown);
        const QString expected = QStringLiteral("[強震モニタ監視]09:30:15現在\n"
                                                "第1報　検出：21:05:48\n"
                                                "推定震度：2.5\n"
                                                "7都道府県で検出\n"
                                                "宮城県 325gal,岩手県 154gal,福島県 83.0gal,"
                                                "茨城県 3.0gal…\n") +
                                 QString::fromStdString(f.Folder.Path()) +
                                 QStringLiteral("/UpImages/Img0001.png\n"
                                                "画像の説明：強震モニタの検出 第1報の地図。検出 21:05:48、"
                                                "推定震度 2.5。7都道府県で検出：宮城県 325gal,"
                                                "岩手県 154gal,福島県 83.0gal,茨城県 3.0gal…");
        QCOMPARE(answer.Text.split(QLatin1Char('\n')), expected.split(QLatin1Char('\n')));
    }

    void QuakeInfoPageEditorsRulesAndExamples() {
        TFixture f;
        TQuakeInfoPage page(f.Options, f.CountBaseQuakeInfo, f.CountBaseTsunamiInfo, f.Composer);
        QCOMPARE(page.objectName(), QStringLiteral("TabSheet9"));
        // One tab for each kind of information, in the order checked below.
        QCOMPARE(page.Tabs->count(), 5);
        QCOMPARE(page.Tabs->tabText(0), QStringLiteral("地震情報"));
        QCOMPARE(page.Tabs->tabText(1), QStringLiteral("津波情報"));
        QCOMPARE(page.Tabs->tabText(2), QStringLiteral("津波の観測"));
        QCOMPARE(page.Tabs->tabText(3), QStringLiteral("長周期地震動"));
        QCOMPARE(page.Tabs->tabText(4), QStringLiteral("南海トラフ"));
        TQuakeInfoTemplatePage& quake = *page.QuakeInfoSheet;
        TTsunamiInfoTemplatePage& tsunami = *page.TsunamiInfoSheet;
        // Only the list sizes and one entry of each are pinned down, not the whole lists.
        QCOMPARE(Items(quake.SourceList).size(), 22);
        QCOMPARE(quake.SourceList->item(16)->text(), QStringLiteral("震度一覧"));
        QCOMPARE(Items(tsunami.SourceList).size(), 20);
        QCOMPARE(tsunami.SourceList->item(5)->text(), QStringLiteral("津波の地域"));
        QCOMPARE(Items(quake.TemplateList), Strings(DefaultQuakeInfoTemplate()));
        QCOMPARE(Items(tsunami.TemplateList), Strings(DefaultTsunamiInfoTemplate()));
        // Each picture's description on a tab of its own.
        for (TTemplateEditorPage* sheet : {static_cast<TTemplateEditorPage*>(&quake),
                                           static_cast<TTemplateEditorPage*>(&tsunami)}) {
            QVERIFY(sheet->TemplateTabs->isVisibleTo(sheet));
            // Tab 1 swaps the list to the description template; tab 0 swaps it back before
            // counting.
            sheet->TemplateTabs->setCurrentIndex(1);
        }
        QCOMPARE(Items(quake.TemplateList), Strings(DefaultQuakeInfoDescriptionTemplate()));
        QCOMPARE(Items(tsunami.TemplateList), Strings(DefaultTsunamiInfoDescriptionTemplate()));
        for (TTemplateEditorPage* sheet : {static_cast<TTemplateEditorPage*>(&quake),
                                           static_cast<TTemplateEditorPage*>(&tsunami)})
            sheet->TemplateTabs->setCurrentIndex(0);
        // One call on the outer page updates the counts of both inner pages.
        page.CountTweetChar();
        QCOMPARE(quake.CountLabel->text(), QStringLiteral("文字数: 136 /140"));
        QCOMPARE(tsunami.CountLabel->text(), QStringLiteral("文字数: 108 /140"));

        // The send rules as the core holds them, and back.
        QVERIFY(quake.QuakeInfoEnabledBox->isChecked());
        QCOMPARE(quake.QuakeInfoMinIntensityBox->count(), 9);
        // The intensity choice has 9 entries, and the default shows "3".
        QCOMPARE(quake.QuakeInfoMinIntensityBox->currentText(), QStringLiteral("3"));
        QVERIFY(tsunami.TsunamiInfoEnabledBox->isChecked());
        QVERIFY(!tsunami.TsunamiForecastBox->isChecked());
        // Index 5 stores 6 in the options, so indices do not map to values one for one.
        quake.QuakeInfoMinIntensityBox->setCurrentIndex(5);
        QCOMPARE(f.Options.QuakeInfoMinIntensity, 6);
        tsunami.TsunamiForecastBox->click();
        QVERIFY(f.Options.TsunamiForecastEnabled);
        quake.QuakeInfoEnabledBox->click();
        tsunami.TsunamiInfoEnabledBox->click();
        QVERIFY(!f.Options.QuakeInfoEnabled);
        QVERIFY(!f.Options.TsunamiInfoEnabled);
        f.Options.QuakeInfoMinIntensity = 9;
        f.Options.QuakeInfoEnabled = true;
        f.Options.TsunamiInfoEnabled = true;
        page.Refresh();
        // The stored value 9 shows as "7" after Refresh.
        QCOMPARE(quake.QuakeInfoMinIntensityBox->currentText(), QStringLiteral("7"));
        QVERIFY(quake.QuakeInfoEnabledBox->isChecked());

        // The kind of information stays in its template.
        int edits = 0;
        // The callback is installed on the outer page and fires for edits made in its inner pages.
        page.SetTemplateChanged([&edits] { ++edits; });
        quake.TemplateList->setCurrentRow(1);
        quake.DeleteButton->click();
        // The quake delete at row 1 is refused, so the options still hold the default template.
        QCOMPARE(f.Options.QuakeInfoTemplate, DefaultQuakeInfoTemplate());
        tsunami.TemplateList->setCurrentRow(0);
        tsunami.DeleteButton->click();
        QCOMPARE(f.Options.TsunamiInfoTemplate.size(), DefaultTsunamiInfoTemplate().size() - 1);
        // Only the tsunami delete changed a template, so the callback ran once; a refused edit
        // does not call it.
        QCOMPARE(edits, 1);

        // "出力例" shows a real-looking post of the sample record.
        TModalAnswer answer;
        answer.Arm();
        quake.ExampleButton->click();
        QVERIFY(answer.Shown);
        QVERIFY(answer.Text.startsWith(QStringLiteral("【震源・震度に関する情報】第1報\n1日16時10分"
                                                      "頃 石川県能登地方 深さ10km M7.6 最大震度7\n"
                                                      "震度7：石川県能登\n")));
        // Clears Shown and Text from the previous answer before arming again.
        answer = {};
        answer.Arm();
        tsunami.ExampleButton->click();
        QVERIFY(answer.Shown);
        // Only the start of the tsunami example is checked, up to the first area of the advisory.
        QVERIFY(answer.Text.startsWith(
            QStringLiteral("津波注意報】16:22:00発表\n1日16時10分頃 石川県能登地方 M7.6\n"
                           "津波注意報：山形県、")));
    }

    // The second tab edits the picture's description the same way.
    // The tabs of tsunami observations, long-period ground motion and the
    // Nankai Trough: their templates and switches as the core holds them,
    // and back; an example of each.
    void LaterInformationTabs() {
        TFixture f;
        TQuakeInfoPage page(f.Options, f.CountBaseQuakeInfo, f.CountBaseTsunamiInfo, f.Composer);
        TTsunamiObsTemplatePage& observations = *page.TsunamiObsSheet;
        TLongPeriodTemplatePage& longPeriod = *page.LongPeriodSheet;
        TNankaiTemplatePage& nankai = *page.NankaiSheet;
        QCOMPARE(Items(observations.TemplateList), Strings(DefaultTsunamiObsTemplate()));
        QCOMPARE(Items(longPeriod.TemplateList), Strings(DefaultLongPeriodTemplate()));
        QCOMPARE(Items(nankai.TemplateList), Strings(DefaultNankaiTemplate()));
        QVERIFY(observations.TemplateTabs->isVisibleTo(&observations));
        // The Nankai Trough page has no picture, so it hides the description tabs and offers no
        // image URL.
        QVERIFY(!nankai.TemplateTabs->isVisibleTo(&nankai)); // no picture, no description
        QVERIFY(!Items(nankai.SourceList).contains(QStringLiteral("メイン画像URL")));
        page.CountTweetChar();
        // Only the format is checked, not the value.
        QVERIFY(nankai.CountLabel->text().startsWith(QStringLiteral("文字数: ")));

        QVERIFY(observations.TsunamiObsEnabledBox->isChecked());
        QCOMPARE(observations.TsunamiObsMinHeightBox->currentText(), QStringLiteral("1m"));
        QVERIFY(!observations.TideTimesBox->isChecked());
        QCOMPARE(longPeriod.LongPeriodMinClassBox->currentText(), QStringLiteral("階級3"));
        observations.TsunamiObsMinHeightBox->setCurrentText(QStringLiteral("0.5m"));
        // The heights are kept in tenths of a metre: "0.5m" stores 5.
        QCOMPARE(f.Options.TsunamiObsMinTenths, 5);
        observations.TideTimesBox->click();
        QVERIFY(f.Options.TideTimesEnabled);
        longPeriod.LongPeriodMinClassBox->setCurrentIndex(0);
        // Index 0 of the class box stores class 1.
        QCOMPARE(f.Options.LongPeriodMinClass, 1);
        longPeriod.LongPeriodEnabledBox->click();
        QVERIFY(!f.Options.LongPeriodEnabled);
        // A height from the settings that the list lacks is shown as it is.
        f.Options.TsunamiObsMinTenths = 15;
        page.Refresh();
        QCOMPARE(observations.TsunamiObsMinHeightBox->currentText(), QStringLiteral("1.5m"));
        // The box shows 15 tenths as "1.5m" and Refresh leaves the stored value at 15.
        QCOMPARE(f.Options.TsunamiObsMinTenths, 15);

        TModalAnswer answer;
        answer.Arm();
        nankai.ExampleButton->click();
        QVERIFY(answer.Shown);
        QVERIFY2(answer.Text.startsWith(
                     QStringLiteral("【南海トラフ地震臨時情報（巨大地震注意）】19:15:00発表\n本日")),
                 qPrintable(answer.Text));
    }

    void DescriptionTabEditsTheDescriptionTemplate() {
        TFixture f;
        TEewTemplatePage page(f.Options, f.CountBase, f.Composer);
        int saved = 0;
        page.SetTemplateChanged([&saved] { ++saved; });
        QVERIFY(page.TemplateTabs->isVisibleTo(&page));
        QCOMPARE(page.TemplateTabs->tabText(0), QStringLiteral("投稿文"));
        QCOMPARE(page.TemplateTabs->tabText(1), QStringLiteral("画像の説明"));
        QCOMPARE(Items(page.TemplateList), Strings(f.Options.EewTemplate));

        page.TemplateTabs->setCurrentIndex(1);
        QCOMPARE(Items(page.TemplateList), Strings(f.Options.EewDescriptionTemplate));
        // The description source list leaves out the main image URL.
        QVERIFY(page.SourceList->findItems(QStringLiteral("メイン画像URL"), Qt::MatchExactly).isEmpty());
        QVERIFY(page.CountLabel->text().startsWith(QStringLiteral("文字数: ")));
        // The description count has no "/140" limit.
        QVERIFY(!page.CountLabel->text().endsWith(QStringLiteral("/140")));

        // Items, literals and separators go into the description, and its
        // "報番号" may go.
        const TTemplate post = f.Options.EewTemplate;
        page.SourceList->setCurrentRow(page.SourceList->count() - 1); // 震源地図URL
        page.AddItemButton->click();
        page.LiteralBox->setText(QStringLiteral("以上"));
        page.AddLiteralButton->click();
        // On the description tab row 1 holds "報番号", which Delete removes here, unlike on the post
        // tab.
        page.TemplateList->setCurrentRow(1); // 報番号
        page.DeleteButton->click();
        QCOMPARE(f.Options.EewDescriptionTemplate.back(), std::string("[以上]"));
        QCOMPARE(f.Options.EewDescriptionTemplate[f.Options.EewDescriptionTemplate.size() - 2],
                 std::string("震源地図URL"));
        QCOMPARE(std::count(f.Options.EewDescriptionTemplate.begin(),
                            f.Options.EewDescriptionTemplate.end(), std::string("報番号")),
                 std::ptrdiff_t(0));
        QCOMPARE(f.Options.EewTemplate, post);
        // Three edits ran (an item, a literal and a delete), and each called the callback once.
        QCOMPARE(saved, 3);

        // Back on the post's tab, its source offers the picture again.
        page.TemplateTabs->setCurrentIndex(0);
        QCOMPARE(Items(page.TemplateList), Strings(post));
        QVERIFY(!page.SourceList->findItems(QStringLiteral("メイン画像URL"), Qt::MatchExactly).isEmpty());
        // Back on the post tab the count shows the "/140" limit again.
        QVERIFY(page.CountLabel->text().endsWith(QStringLiteral("/140")));
    }

    void BulletinDuringAnExampleIsPostedNormally() {
        TFixture f;
        TRecordingPoster poster;
        f.Composer.SetPoster(&poster);
        TEewTemplatePage page(f.Options, f.CountBase, f.Composer);
        bool shown = false;
        QString textAfterBulletin;
        // This lambda runs inside the example dialog's modal loop, so the bulletin below is
        // composed while the example is still on screen.
        QTimer::singleShot(0, [&] {
            shown = QApplication::activeModalWidget() == &f.DisplayForm;
            const QString before = f.DisplayForm.Memo1->toPlainText();
            // What the intake timer does while the dialog is open.
            f.Composer.PostTweet(SampleEewRecord);
            textAfterBulletin = f.DisplayForm.Memo1->toPlainText();
            // Posting a real bulletin while the example is open must leave the example's text
            // alone.
            QCOMPARE(textAfterBulletin, before);
            // Closes the form so that the example click below returns.
            f.DisplayForm.Button1->click();
        });
        page.ExampleButton->click();
        QVERIFY(shown);
        // Only the bulletin reaches the poster; the example is shown and never posted.
        QCOMPARE(poster.Texts.size(), std::size_t(1));
        QVERIFY(
            QString::fromStdString(poster.Texts[0]).startsWith(QStringLiteral("[緊急地震速報]")));
        QVERIFY(textAfterBulletin.startsWith(QStringLiteral("[緊急地震速報]")));
    }

    void CommaSeparatorShowsAComma() {
        TFixture f;
        f.Options.EewTemplate = {"報番号"};
        TEewTemplatePage page(f.Options, f.CountBase, f.Composer);
        page.Radio[2]->click();
        page.AddSeparatorButton->click();
        page.LiteralBox->setText(QStringLiteral("x"));
        page.AddLiteralButton->click();
        TModalAnswer answer;
        answer.Arm();
        page.ExampleButton->click();
        QVERIFY(answer.Shown);
        // The comma separator renders as a literal ",", and the literal "x" loses its brackets.
        QCOMPARE(answer.Text, QStringLiteral("第7報,x\n"));
    }

    void ExampleShowsNothing_data() {
        QTest::addColumn<bool>("eew");
        QTest::addColumn<bool>("switchOn");
        QTest::addColumn<bool>("conditionsOn");
        // Each row has one reason to show no example: the EEW switch off, the conditions on but
        // unmet by the sample, or the strong-motion switch off.
        QTest::newRow("EEW switch off") << true << false << false;
        QTest::newRow("EEW conditions not met") << true << true << true;
        QTest::newRow("strong-motion switch off") << false << false << false;
    }
    void ExampleShowsNothing() {
        QFETCH(bool, eew);
        QFETCH(bool, switchOn);
        QFETCH(bool, conditionsOn);
        TFixture f;
        // The switch under test takes the row's value and the other page's switch stays on, so
        // only that switch blocks the example.
        f.Options.CheckBox5 = eew ? switchOn : true;
        f.Options.CheckBox1 = eew ? true : switchOn;
        // The default thresholds want intensity 3.5; the sample expects 1.8.
        f.Conditions.SetSelfPopupCondition();
        f.Conditions.SetCheckBox6(conditionsOn);
        TEewTemplatePage eewPage(f.Options, f.CountBase, f.Composer);
        TKmmTemplatePage kmmPage(f.Options, f.CountBaseKMM, f.Composer);
        TModalAnswer answer;
        answer.Arm();
        (eew ? eewPage.ExampleButton : kmmPage.ExampleButton)->click();
        // Lets the armed timer fire even though no dialog opened, so Shown reliably stays false.
        QCoreApplication::processEvents();
        QVERIFY(!answer.Shown);
    }
};

// Creates the QApplication the widgets need and runs each private slot as a test.
QTEST_MAIN(TTemplatePagesTest)
#include "template_pages_test.moc"
