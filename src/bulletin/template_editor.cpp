/*
 * Applies the rules of the template editor pages to a template it does not own. Each For factory
 * pairs one template of TBulletinOptions with its source item names, its required item and its
 * kind. The selection is an index that is checked against the template's current size each time it
 * is read. The add, delete and move methods change the template in place and report whether it
 * changed. Estimate and CountCaption measure the template with EstimateTweetLength.
 */
#include "bulletin/template_editor.h"

#include <algorithm>
#include <utility>

#include "bulletin/item_names.h"
#include "bulletin/tweet_length.h"
#include "common/text_encoding.h"

namespace tobrel {

const char* SeparatorToken(TSeparatorChoice choice) {
    switch (choice) {
    case TSeparatorChoice::HalfSpace:
        return HalfSpaceName;
    case TSeparatorChoice::FullSpace:
        return FullSpaceName;
    case TSeparatorChoice::Comma:
        return CommaName;
    case TSeparatorChoice::LineBreak:
        return LineBreakName;
    }
    // A value outside the four enumerators, such as one cast from an int, falls back to the
    // half-space token.
    return HalfSpaceName;
}

std::string LiteralMessage(TLiteralResult result) {
    switch (result) {
    case TLiteralResult::HasComma:
        return "文字情報にカンマ「,」は使えません。\n"
               "カンマを入れるときは、区切り文字の「カンマ」を選んで追加してください。";
    case TLiteralResult::HasLineBreak:
        return "文字情報に改行は使えません。\n"
               "改行を入れるときは、区切り文字の「改行」を選んで追加してください。";
    case TLiteralResult::Added:
    case TLiteralResult::Empty:
        break;
    }
    return {};
}

TTemplateEditor::TTemplateEditor(TTemplate& entries, const std::vector<std::string>& sourceItems,
                                 const char* required, TKind kind)
    : FEntries(&entries), FSourceItems(&sourceItems), FRequired(required), FKind(kind) {}

// The EEW and 強震モニタ templates use the default required item, ReportNumberName, and the Post kind.
TTemplateEditor TTemplateEditor::ForEew(TBulletinOptions& options) {
    return TTemplateEditor(options.EewTemplate, EewEditorItemNames());
}

TTemplateEditor TTemplateEditor::ForKmm(TBulletinOptions& options) {
    return TTemplateEditor(options.KmmTemplate, KmmEditorItemNames());
}

TTemplateEditor TTemplateEditor::ForQuakeInfo(TBulletinOptions& options) {
    // On the 地震情報 page the kind of information is the required item instead of the report number.
    return TTemplateEditor(options.QuakeInfoTemplate, QuakeInfoEditorItemNames(),
                           QuakeInfoKindItem);
}

TTemplateEditor TTemplateEditor::ForTsunamiInfo(TBulletinOptions& options) {
    return TTemplateEditor(options.TsunamiInfoTemplate, TsunamiInfoEditorItemNames(),
                           TsunamiInfoKindItem);
}

TTemplateEditor TTemplateEditor::ForEewDescription(TBulletinOptions& options) {
    // Description templates pass null as the required item, so every entry in them can be deleted.
    return TTemplateEditor(options.EewDescriptionTemplate, EewDescriptionItemNames(), nullptr,
                           TKind::Description);
}

TTemplateEditor TTemplateEditor::ForKmmDescription(TBulletinOptions& options) {
    return TTemplateEditor(options.KmmDescriptionTemplate, KmmDescriptionItemNames(), nullptr,
                           TKind::Description);
}

TTemplateEditor TTemplateEditor::ForQuakeInfoDescription(TBulletinOptions& options) {
    return TTemplateEditor(options.QuakeInfoDescriptionTemplate, QuakeInfoDescriptionItemNames(),
                           nullptr, TKind::Description);
}

TTemplateEditor TTemplateEditor::ForTsunamiInfoDescription(TBulletinOptions& options) {
    return TTemplateEditor(options.TsunamiInfoDescriptionTemplate,
                           TsunamiInfoDescriptionItemNames(), nullptr, TKind::Description);
}

TTemplateEditor TTemplateEditor::ForTsunamiObs(TBulletinOptions& options) {
    // Tsunami observations require the tsunami kind item; long-period ground motion and the Nankai
    // Trough require the quake kind item.
    return TTemplateEditor(options.TsunamiObsTemplate, TsunamiObsEditorItemNames(),
                           TsunamiInfoKindItem);
}

TTemplateEditor TTemplateEditor::ForLongPeriod(TBulletinOptions& options) {
    return TTemplateEditor(options.LongPeriodTemplate, LongPeriodEditorItemNames(),
                           QuakeInfoKindItem);
}

TTemplateEditor TTemplateEditor::ForNankai(TBulletinOptions& options) {
    return TTemplateEditor(options.NankaiTemplate, NankaiEditorItemNames(), QuakeInfoKindItem);
}

TTemplateEditor TTemplateEditor::ForTsunamiObsDescription(TBulletinOptions& options) {
    return TTemplateEditor(options.TsunamiObsDescriptionTemplate,
                           TsunamiObsDescriptionItemNames(), nullptr, TKind::Description);
}

TTemplateEditor TTemplateEditor::ForLongPeriodDescription(TBulletinOptions& options) {
    return TTemplateEditor(options.LongPeriodDescriptionTemplate,
                           LongPeriodDescriptionItemNames(), nullptr, TKind::Description);
}

int TTemplateEditor::Selected() const {
    // FSelected may point past the end once the template shrinks outside the editor. For example,
    // 5 with 3 entries reads as -1.
    return FSelected >= 0 && FSelected < static_cast<int>(FEntries->size()) ? FSelected : -1;
}

void TTemplateEditor::Select(int index) {
    FSelected = index >= 0 && index < static_cast<int>(FEntries->size()) ? index : -1;
}

bool TTemplateEditor::AddItemName(int sourceIndex) {
    if (sourceIndex < 0 || sourceIndex >= static_cast<int>(FSourceItems->size()))
        return false;
    const std::string& name = (*FSourceItems)[sourceIndex];
    if (std::any_of(FEntries->begin(), FEntries->end(),
                    [&](const std::string& entry) { return SameText(entry, name); }))
        return false;
    FEntries->push_back(name);
    // The selection moves to the new last entry: with 4 entries after the push, it becomes 3.
    FSelected = static_cast<int>(FEntries->size()) - 1;
    return true;
}

TLiteralResult TTemplateEditor::AddLiteral(const std::string& text) {
    if (text.empty())
        return TLiteralResult::Empty;
    // The comma is tested first, so a text holding both a comma and a line break reports HasComma.
    if (text.find(',') != std::string::npos)
        return TLiteralResult::HasComma;
    if (text.find_first_of("\r\n") != std::string::npos)
        return TLiteralResult::HasLineBreak;
    // Appending leaves any current selection index still valid.
    FEntries->push_back("[" + text + "]");
    return TLiteralResult::Added;
}

bool TTemplateEditor::AddSeparator(TSeparatorChoice choice) {
    FEntries->push_back(SeparatorToken(choice));
    return true;
}

bool TTemplateEditor::DeleteSelected() {
    const int index = Selected();
    // The required item is matched by exact bytes here, while AddItemName compares names with
    // SameText.
    if (index < 0 || (FRequired && (*FEntries)[index] == FRequired))
        return false;
    FEntries->erase(FEntries->begin() + index);
    Select(-1);
    return true;
}

bool TTemplateEditor::MoveUp() {
    const int index = Selected();
    // Index 0 has nothing above it, and -1 means no selection.
    if (index <= 0)
        return false;
    std::swap((*FEntries)[index], (*FEntries)[index - 1]);
    FSelected = index - 1;
    return true;
}

bool TTemplateEditor::MoveDown() {
    const int index = Selected();
    // The last entry has nothing below it.
    if (index < 0 || index + 1 >= static_cast<int>(FEntries->size()))
        return false;
    std::swap((*FEntries)[index], (*FEntries)[index + 1]);
    FSelected = index + 1;
    return true;
}

int TTemplateEditor::Estimate(const TFieldList& countBase) const {
    return EstimateTweetLength(*FEntries, countBase);
}

std::string TTemplateEditor::CountCaption(const TFieldList& countBase) const {
    // A description's caption is built here with no limit shown; a post's caption comes from
    // EstimateCaption.
    if (FKind == TKind::Description)
        return "文字数: " + std::to_string(Estimate(countBase));
    return EstimateCaption(Estimate(countBase));
}

} // namespace tobrel
