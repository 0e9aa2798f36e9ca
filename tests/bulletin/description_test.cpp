/*
 * Checks how FitDescription cuts a description, a sequence of text entries, to a character limit,
 * and how the description template editor differs from the full early-warning editor. Fitting
 * drops whole entries from the end and adds "…" only where it still fits. An entry that carries a
 * shared area list first sheds areas one by one. The editor test also shows that deletions land
 * directly in the options the editor was made from.
 */
#include <memory>

#include <gtest/gtest.h>

#include "bulletin/description.h"
#include "bulletin/template_editor.h"

namespace tobrel {
namespace {

TEST(Description, AServicesLimitCutsBetweenWholeEntries) {
    const TDescription description = {"地図。", "震源 福島県沖", "、M5.1", "\r\n", "終"};
    // 3 + 7 + 5 + 1 + 1 = 17 characters in all, the break counted as one.
    const struct TCase {
        std::size_t Limit;
        std::string Fitted;
    } cases[] = {
        {100, "地図。震源 福島県沖、M5.1\n終"},
        {17, "地図。震源 福島県沖、M5.1\n終"},
        {16, "地図。震源 福島県沖、M5.1\n"}, // no room left for the "…"
        {15, "地図。震源 福島県沖、M5.1"},
        {14, "地図。震源 福島県沖…"}, // never half an entry
        {11, "地図。震源 福島県沖…"},
        {10, "地図。震源 福島県沖"},
        {3, "地図。"},
        {2, "…"},
        {0, ""},
    };
    // At 14, the first two entries take 10 characters and "…" one more, 11. Adding "、M5.1" would
    // need 16, so the cut falls before it.
    for (const TCase& c : cases)
        EXPECT_EQ(FitDescription(description, c.Limit), c.Fitted) << c.Limit;
    EXPECT_EQ(DescriptionText(description), "地図。震源 福島県沖、M5.1\n終");
    EXPECT_EQ(FitDescription({}, 10), "");
}

TEST(Description, AnAreaListGivesWayAreaByAreaBeforeWholeEntriesGo) {
    TAreaList list;
    list.AddGroup("震度5弱：", {"石川県能登", "富山県東部"});
    list.AddGroup("震度4：", {"新潟県上越", "新潟県中越", "福井県嶺北"});
    const auto areas = std::make_shared<const TAreaList>(list);
    // The area entry pairs its full text with the list itself, so fitting can rebuild a shorter
    // text from the areas instead of dropping the entry at once.
    const TDescription description = {"地図。", {areas->Text(), areas}, "。終"};
    const struct TCase {
        std::size_t Limit;
        std::string Fitted;
    } cases[] = {
        {100, "地図。震度5弱：石川県能登、富山県東部\n震度4：新潟県上越、新潟県中越、福井県嶺北。終"},
        {40, "地図。震度5弱：石川県能登、富山県東部\n震度4：新潟県上越 ほか2地域。終"},
        {25, "地図。震度5弱：石川県能登 ほか4地域。終"},
        {12, "地図。5地域。終"},       // no area left, the list's count alone
        {7, "地図。5地域…"},           // then whole entries go
        {4, "地図。…"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FitDescription(description, c.Limit), c.Fitted) << c.Limit;
}

TEST(Description, ItsEditorOffersNoPictureAndMayLoseTheReportNumber) {
    TBulletinOptions options;
    TTemplateEditor editor = TTemplateEditor::ForEewDescription(options);
    EXPECT_EQ(editor.Kind(), TTemplateEditor::TKind::Description);
    // Nor the forecasts of an account's own areas: one picture serves them all.
    for (const std::string& name : editor.SourceItems()) {
        EXPECT_NE(name, "メイン画像URL");
        EXPECT_NE(name, "対象地域の予想震度");
    }
    EXPECT_EQ(editor.SourceItems().size(), TTemplateEditor::ForEew(options).SourceItems().size() - 2);
    EXPECT_EQ(TTemplateEditor::ForKmmDescription(options).SourceItems().back(), "検出都道府県リスト");

    // The template is set after the editor was made, yet the deletion below shows up in options,
    // so the editor works on the options it was given.
    options.EewDescriptionTemplate = {"[地図 ]", "報番号"};
    editor.Select(1);
    EXPECT_TRUE(editor.DeleteSelected());
    EXPECT_EQ(options.EewDescriptionTemplate, (TTemplate{"[地図 ]"}));
    EXPECT_EQ(editor.CountCaption(TFieldList()), "文字数: 3");
}

} // namespace
} // namespace tobrel
