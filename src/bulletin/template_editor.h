#pragma once

#include <string>
#include <vector>

#include "bulletin/bulletin_options.h"
#include "bulletin/field_list.h"
#include "bulletin/item_names.h"

namespace tobrel {

// The separator choices of a template page, in the order of their radio
// buttons ("半角空白", "全角空白", "カンマ", "改行").
enum class TSeparatorChoice { HalfSpace, FullSpace, Comma, LineBreak };

// The template entry a separator choice adds: "<半角空白>", "<全角空白>",
// "<コンマ>" or "<改行>".
const char* SeparatorToken(TSeparatorChoice choice);

// What became of a literal text the user asked to add.
enum class TLiteralResult {
    Added,
    Empty,        // nothing typed: nothing added
    HasComma,     // refused: the settings file separates entries by commas
    HasLineBreak, // refused: the settings file keeps a template on one line
};

// The message to show for a refused literal; empty for Added and Empty.
std::string LiteralMessage(TLiteralResult result);

// The rules of one template editor page, without any controls: the page shows
// Entries() and Selected() and forwards its buttons here. The editor works on
// the template it is given (a template of TBulletinOptions), so the composer
// and the settings see every change at once.
//
// Rules: the required item ("報番号", or the kind of information on the
// "地震情報" page) is never deleted; an item name is added only once (compared
// without regard to ASCII case), while literals and separators repeat freely;
// no entry ever holds a comma or a line break, so the stored form keeps every
// entry as it is.
//
// A description template (画像の説明, the picture's alt text) keeps the same
// rules but needs no "報番号", and its source offers no "メイン画像URL".
class TTemplateEditor {
public:
    // What a template makes: a post's text, or its picture's description.
    enum class TKind { Post, Description };

    // sourceItems must outlive the editor. required (null: none) is the
    // item the template always keeps.
    TTemplateEditor(TTemplate& entries, const std::vector<std::string>& sourceItems,
                    const char* required = ReportNumberName, TKind kind = TKind::Post);

    // The "EEW" page (ListBox1, ListBox2) and the "強震モニタ" page (ListBox3, ListBox4).
    static TTemplateEditor ForEew(TBulletinOptions& options);
    static TTemplateEditor ForKmm(TBulletinOptions& options);
    // The two templates of the "地震情報" page.
    static TTemplateEditor ForQuakeInfo(TBulletinOptions& options);
    static TTemplateEditor ForTsunamiInfo(TBulletinOptions& options);
    // The description templates of the same pages.
    static TTemplateEditor ForEewDescription(TBulletinOptions& options);
    static TTemplateEditor ForKmmDescription(TBulletinOptions& options);
    static TTemplateEditor ForQuakeInfoDescription(TBulletinOptions& options);
    static TTemplateEditor ForTsunamiInfoDescription(TBulletinOptions& options);
    // Tsunami observations, long-period ground motion and the Nankai Trough,
    // on the same page; the Nankai Trough information has no picture.
    static TTemplateEditor ForTsunamiObs(TBulletinOptions& options);
    static TTemplateEditor ForLongPeriod(TBulletinOptions& options);
    static TTemplateEditor ForNankai(TBulletinOptions& options);
    static TTemplateEditor ForTsunamiObsDescription(TBulletinOptions& options);
    static TTemplateEditor ForLongPeriodDescription(TBulletinOptions& options);

    TKind Kind() const { return FKind; }

    // The item names the source list offers, in order.
    const std::vector<std::string>& SourceItems() const { return *FSourceItems; }
    const TTemplate& Entries() const { return *FEntries; }

    // The selected template entry; -1 for none. A selection that the template
    // no longer has (after the settings replaced it) reads as none.
    int Selected() const;
    void Select(int index);

    // Each of these returns true when the template changed, that is when the
    // count must be refreshed.

    // Adds SourceItems()[sourceIndex] at the end and selects it, unless no
    // source entry is selected (-1) or the template already holds that name.
    bool AddItemName(int sourceIndex);
    // Adds "[" + text + "]" at the end; the selection stays. See TLiteralResult.
    TLiteralResult AddLiteral(const std::string& text);
    // Adds the separator's token at the end; the selection stays.
    bool AddSeparator(TSeparatorChoice choice);
    // Deletes the selected entry unless it is the required item; afterwards
    // nothing is selected, so a second press deletes nothing by accident.
    bool DeleteSelected();

    // Exchange the selected entry with its neighbour and keep it selected.
    // They return whether anything moved; the order does not change the count.
    bool MoveUp();
    bool MoveDown();

    // The length estimate of the template and the count label's caption
    // ("文字数: n /140"; a description has no limit of its own: "文字数: n").
    int Estimate(const TFieldList& countBase) const;
    std::string CountCaption(const TFieldList& countBase) const;

private:
    TTemplate* FEntries;
    const std::vector<std::string>* FSourceItems;
    const char* FRequired;
    TKind FKind;
    int FSelected = -1;
};

} // namespace tobrel
