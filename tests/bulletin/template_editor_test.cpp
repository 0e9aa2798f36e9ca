/*
 * Tests TTemplateEditor, which edits one bulletin template held in TBulletinOptions as a list of
 * entries. An entry is an item name picked by index from the editor's source list, a literal in
 * square brackets or a separator in angle brackets. The editor works on the template inside the
 * options, so its edits show there, and a template replaced from outside is seen at once. A
 * selection index, -1 when nothing is selected, decides where item names go and what is deleted or
 * moved. Every edit reports whether it changed anything. Estimate and CountCaption price the
 * entries against a count table from tweet_length.
 */
#include <gtest/gtest.h>

#include "bulletin/template_editor.h"
#include "bulletin/tweet_length.h"

namespace tobrel {
namespace {

// AddItemName takes an index into these lists, so their order is part of the editor's contract.
TEST(TemplateEditor, SourceListsOfferTheItemNamesInOrder) {
    TBulletinOptions options;
    EXPECT_EQ(TTemplateEditor::ForEew(options).SourceItems(),
              (std::vector<std::string>{
                  "現在日時", "現在時間", "地震 ID", "報番号", "最終報", "発表時刻", "受信時刻",
                  "地震発生時刻", "震央地名", "震央コード", "震源の緯度・経度", "マグニチュード",
                  "震源の深さ", "現在地の予想震度", "最大震度", "予想最大長周期地震動階級",
                  "P波の猶予時間", "S波の猶予時間", "精度", "EEW確度", "現在地の警報", "警報地域の数", "計算結果", "震源地図URL",
                  "メイン画像URL", "対象地域の予想震度"}));
    EXPECT_EQ(TTemplateEditor::ForKmm(options).SourceItems(),
              (std::vector<std::string>{"現在日時", "現在時間", "検出時刻", "報番号", "推定震度",
                                        "検出都道府県の数", "検出都道府県リスト",
                                        "メイン画像URL"}));
}

TEST(TemplateEditor, ItemNamesAreAddedOnceAndSelected) {
    TBulletinOptions options;
    options.EewTemplate = {"報番号", "[a]"};
    TTemplateEditor editor = TTemplateEditor::ForEew(options);
    // With entry 1 selected, an added name is inserted after it, at index 2.
    editor.Select(1);

    EXPECT_FALSE(editor.AddItemName(-1)); // nothing selected in the source list
    EXPECT_FALSE(editor.AddItemName(3));  // "報番号" is there already
    EXPECT_EQ(editor.Selected(), 1);

    // Source index 19 is inserted after the selected entry and becomes the new selection.
    EXPECT_TRUE(editor.AddItemName(19)); // "EEW確度"
    EXPECT_EQ(editor.Entries(), (TTemplate{"報番号", "[a]", "EEW確度"}));
    EXPECT_EQ(editor.Selected(), 2);

    // Compared without regard to letter case: "eew確度" counts as the same name.
    options.EewTemplate = {"報番号", "eew確度"};
    // The editor reads the replaced template, so selection 0 is now 報番号 in the new list.
    editor.Select(0);
    EXPECT_FALSE(editor.AddItemName(19));
    EXPECT_EQ(editor.Selected(), 0);
    EXPECT_FALSE(editor.AddItemName(26)); // past the end of the source list
}

// Literals are stored in square brackets exactly as typed, spaces included, and may repeat. A
// half-width comma or a line break refuses them, while a full-width comma is accepted.
TEST(TemplateEditor, LiteralsAndSeparatorsRepeatButNeverHoldACommaOrLineBreak) {
    TBulletinOptions options;
    options.KmmTemplate = {"報番号"};
    TTemplateEditor editor = TTemplateEditor::ForKmm(options);
    editor.Select(0);
    const TFieldList countBase = MakeCountBaseKMM();
    // This is the estimate with only 報番号 in the template, so the literal "a" must raise it by
    // exactly one.
    const int before = editor.Estimate(countBase);

    EXPECT_EQ(editor.AddLiteral(""), TLiteralResult::Empty);
    EXPECT_EQ(editor.AddLiteral("a"), TLiteralResult::Added);
    EXPECT_EQ(editor.Estimate(countBase), before + 1);
    EXPECT_EQ(editor.AddLiteral("a"), TLiteralResult::Added);
    EXPECT_EQ(editor.AddLiteral(" [地震] "), TLiteralResult::Added); // as typed
    EXPECT_EQ(editor.AddLiteral("5,0"), TLiteralResult::HasComma);
    EXPECT_EQ(editor.AddLiteral("上\n下"), TLiteralResult::HasLineBreak);
    EXPECT_EQ(editor.AddLiteral("全角，は可"), TLiteralResult::Added);
    for (const TSeparatorChoice choice :
         {TSeparatorChoice::HalfSpace, TSeparatorChoice::FullSpace, TSeparatorChoice::Comma,
          TSeparatorChoice::Comma, TSeparatorChoice::LineBreak})
        EXPECT_TRUE(editor.AddSeparator(choice));

    // Literals and separators are appended at the end in the order added, unlike item names, which
    // go after the selection. The selection stays at 0.
    EXPECT_EQ(editor.Entries(),
              (TTemplate{"報番号", "[a]", "[a]", "[ [地震] ]", "[全角，は可]", "<半角空白>",
                         "<全角空白>", "<コンマ>", "<コンマ>", "<改行>"}));
    EXPECT_EQ(editor.Selected(), 0);
    // Each refusal message names the character that caused it, and an accepted literal has no
    // message.
    EXPECT_NE(LiteralMessage(TLiteralResult::HasComma).find("カンマ"), std::string::npos);
    EXPECT_NE(LiteralMessage(TLiteralResult::HasLineBreak).find("改行"), std::string::npos);
    EXPECT_EQ(LiteralMessage(TLiteralResult::Added), "");
}

// 報番号 can never be deleted. Deleting any other entry clears the selection, so pressing delete
// again changes nothing.
TEST(TemplateEditor, DeleteKeepsTheReportNumber) {
    TBulletinOptions options;
    options.EewTemplate = {"[x]", "報番号", "最終報", "<改行>"};
    TTemplateEditor editor = TTemplateEditor::ForEew(options);

    EXPECT_FALSE(editor.DeleteSelected()); // nothing selected
    editor.Select(1);
    // Entry 1 is 報番号, so the deletion is refused and all four entries stay.
    EXPECT_FALSE(editor.DeleteSelected());
    EXPECT_EQ(editor.Entries().size(), 4u);

    editor.Select(2);
    EXPECT_TRUE(editor.DeleteSelected());
    EXPECT_EQ(editor.Entries(), (TTemplate{"[x]", "報番号", "<改行>"}));
    EXPECT_EQ(editor.Selected(), -1);
    EXPECT_FALSE(editor.DeleteSelected()); // a second press deletes nothing
    EXPECT_EQ(editor.Entries().size(), 3u);
}

TEST(TemplateEditor, TheInformationTemplatesKeepTheirKindOfInformation) {
    TBulletinOptions options;
    options.QuakeInfoTemplate = {"情報の種類", "報番号"};
    options.TsunamiInfoTemplate = {"津波情報の種類", "発表時刻"};
    // The editors are copies taken from the factories, yet the checks after the loop show that
    // their deletions still reach options. At index 0 each information template keeps its kind
    // entry, which cannot be deleted.
    for (TTemplateEditor editor :
         {TTemplateEditor::ForQuakeInfo(options), TTemplateEditor::ForTsunamiInfo(options)}) {
        editor.Select(0);
        EXPECT_FALSE(editor.DeleteSelected());
        editor.Select(1);
        EXPECT_TRUE(editor.DeleteSelected());
        EXPECT_EQ(editor.Entries().size(), 1u);
    }
    EXPECT_EQ(options.QuakeInfoTemplate, TTemplate{"情報の種類"});
    EXPECT_EQ(options.TsunamiInfoTemplate, TTemplate{"津波情報の種類"});
    // The information kinds have source lists of their own, with 22 and 20 names.
    EXPECT_EQ(TTemplateEditor::ForQuakeInfo(options).SourceItems().size(), 22u);
    EXPECT_EQ(TTemplateEditor::ForTsunamiInfo(options).SourceItems().size(), 20u);
}

TEST(TemplateEditor, MovingUpAndDownAtTheEnds) {
    TBulletinOptions options;
    options.EewTemplate = {"a", "報番号", "c"};
    TTemplateEditor editor = TTemplateEditor::ForEew(options);

    EXPECT_FALSE(editor.MoveUp());
    EXPECT_FALSE(editor.MoveDown());
    editor.Select(0);
    EXPECT_FALSE(editor.MoveUp());
    editor.Select(2);
    EXPECT_FALSE(editor.MoveDown());
    EXPECT_EQ(editor.Entries(), (TTemplate{"a", "報番号", "c"}));

    // With entry 2 selected, moving up swaps entries 1 and 2, and the selection follows the moved
    // entry to 1.
    EXPECT_TRUE(editor.MoveUp());
    EXPECT_EQ(editor.Entries(), (TTemplate{"a", "c", "報番号"}));
    EXPECT_EQ(editor.Selected(), 1);
    // Moving up and then down puts the entry back where it was, with the selection at 1.
    EXPECT_TRUE(editor.MoveUp());
    EXPECT_TRUE(editor.MoveDown());
    EXPECT_EQ(editor.Entries(), (TTemplate{"a", "c", "報番号"}));
    EXPECT_EQ(editor.Selected(), 1);

    // The settings replaced the template with a shorter one: no selection.
    options.EewTemplate = {"報番号"};
    // A selection that no longer fits the template reads as -1, and that blocks moving.
    EXPECT_EQ(editor.Selected(), -1);
    EXPECT_FALSE(editor.MoveDown());
}

TEST(TemplateEditor, CountCaptionOfTheDefaultTemplates) {
    TBulletinOptions options;
    EXPECT_EQ(TTemplateEditor::ForEew(options).CountCaption(MakeCountBase()), "文字数: 133 /140");
    TTemplateEditor kmm = TTemplateEditor::ForKmm(options);
    EXPECT_EQ(kmm.CountCaption(MakeCountBaseKMM()), "文字数: 131 /140");
    // The literal counts its four characters without the brackets: 131 + 4 = 135.
    kmm.AddLiteral("都道府県");
    EXPECT_EQ(kmm.CountCaption(MakeCountBaseKMM()), "文字数: 135 /140");
    EXPECT_EQ(TTemplateEditor::ForQuakeInfo(options).CountCaption(MakeCountBaseQuakeInfo()),
              "文字数: 136 /140");
    EXPECT_EQ(TTemplateEditor::ForTsunamiInfo(options).CountCaption(MakeCountBaseTsunamiInfo()),
              "文字数: 108 /140");
}

} // namespace
} // namespace tobrel
