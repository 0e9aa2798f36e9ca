/*
 * Two concrete template pages built on TTemplateEditorPage. Each gets its own table of control
 * names, a post editor and a description editor made from the shared options, and a callback that
 * asks the composer for that page's example. The check boxes each page adds below the editor write
 * into the options as soon as they toggle, and Refresh reads them back after the base class has
 * redrawn the template.
 */
#include "options/template_pages.h"

#include <QCheckBox>
#include <QHBoxLayout>

#include "bulletin/composer.h"

namespace tobrel {

namespace {

// These names give each control a distinct object name and, through Label, a distinct error label,
// for example "TOptionsForm.Button6Click" for this page's add-item button.
const TTemplateEditorControls EewControls = {
    .Page = "TabSheet2",
    .SourceCaption = "EEW 情報",
    .SourceList = "ListBox1",
    .AddItem = "Button6",
    .LiteralBox = "StringBox",
    .AddLiteral = "Button12",
    .Radio = {"RadioButton1", "RadioButton2", "RadioButton3", "RadioButton4"},
    .AddSeparator = "Button14",
    .TemplateList = "ListBox2",
    .Up = "Button8",
    .Down = "Button7",
    .Delete = "Button5",
    .CountLabel = "Label2",
    .Example = "Button13",
    .CountOperation = "TOptionsForm.CountTweetChar",
};

const TTemplateEditorControls KmmControls = {
    .Page = "TabSheet5",
    .SourceCaption = "強震モニタ監視情報",
    .SourceList = "ListBox3",
    .AddItem = "Button15",
    .LiteralBox = "Edit1",
    .AddLiteral = "Button16",
    .Radio = {"RadioButton5", "RadioButton6", "RadioButton7", "RadioButton8"},
    .AddSeparator = "Button17",
    .TemplateList = "ListBox4",
    .Up = "Button20",
    .Down = "Button19",
    .Delete = "Button18",
    .CountLabel = "Label3",
    .Example = "Button21",
    .CountOperation = "TOptionsForm.CountTweetChar2",
};

QCheckBox* MakeCheckBox(const char* name, const QString& caption, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

} // namespace

TEewTemplatePage::TEewTemplatePage(TBulletinOptions& options, const TFieldList& countBase,
                                   TBulletinComposer& composer, QWidget* parent)
    : TTemplateEditorPage(
          EewControls, TTemplateEditor::ForEew(options), countBase,
          [&composer] { composer.ShowEewExample(); }, parent),
      FOptions(options) {
    // Must come after the base constructor, which holds only the post's editor; this adds the
    // second editor and shows the tabs.
    AddDescription(TTemplateEditor::ForEewDescription(options));
    CheckBox5 = MakeCheckBox("CheckBox5", QStringLiteral("緊急地震速報をTweetする"), this);
    SwitchArea->addWidget(CheckBox5);
    // Connected before Refresh: setChecked emits toggled only when the state changes, and the
    // handler then writes back the value just read.
    connect(CheckBox5, &QCheckBox::toggled, this, &TEewTemplatePage::CheckBox5Click);
    // The qualified call makes clear that this class's Refresh runs during construction; it also
    // clears the selection in both editors.
    TEewTemplatePage::Refresh();
}

void TEewTemplatePage::Refresh() {
    TTemplateEditorPage::Refresh();
    CheckBox5->setChecked(FOptions.CheckBox5);
}

void TEewTemplatePage::CheckBox5Click(bool checked) {
    FOptions.CheckBox5 = checked;
}

TKmmTemplatePage::TKmmTemplatePage(TBulletinOptions& options, const TFieldList& countBase,
                                   TBulletinComposer& composer, QWidget* parent)
    : TTemplateEditorPage(
          KmmControls, TTemplateEditor::ForKmm(options), countBase,
          [&composer] { composer.ShowKmmExample(); }, parent),
      FOptions(options) {
    AddDescription(TTemplateEditor::ForKmmDescription(options));
    CheckBox1 =
        MakeCheckBox("CheckBox1", QStringLiteral("強震モニタ監視による地震検出をTweetする"), this);
    CheckBox4 = MakeCheckBox("CheckBox4", QStringLiteral("ログのみに出力"), this);
    SwitchArea->addWidget(CheckBox1);
    SwitchArea->addWidget(CheckBox4);
    connect(CheckBox1, &QCheckBox::toggled, this, &TKmmTemplatePage::CheckBox1Click);
    connect(CheckBox4, &QCheckBox::toggled, this, &TKmmTemplatePage::CheckBox4Click);
    // As on the EEW page, both boxes are set from the options after their handlers are connected,
    // so the handlers only echo the stored values.
    TKmmTemplatePage::Refresh();
}

void TKmmTemplatePage::Refresh() {
    TTemplateEditorPage::Refresh();
    CheckBox1->setChecked(FOptions.CheckBox1);
    CheckBox4->setChecked(FOptions.CheckBox4);
}

void TKmmTemplatePage::CheckBox1Click(bool checked) {
    FOptions.CheckBox1 = checked;
}
void TKmmTemplatePage::CheckBox4Click(bool checked) {
    FOptions.CheckBox4 = checked;
}

} // namespace tobrel
