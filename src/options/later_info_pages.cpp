/*
 * Builds three later-information template pages: tsunami observations, long-period ground motion
 * and the Nankai Trough. Each is a TTemplateEditorPage given its controls' object names, its
 * template editor and a callback that shows an example record through the composer. The first two
 * add switches and threshold combo boxes to SwitchArea; each change is written straight into the
 * shared TBulletinOptions, and Refresh reads the options back into the controls. The Nankai page
 * adds only a note, since it has nothing to switch.
 */
#include "options/later_info_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "bulletin/composer.h"

namespace tobrel {

namespace {

// The object names of an editor's controls: the prefix, then the control.
#define TOBREL_EDITOR_CONTROLS(prefix, caption)                                                    \
    TTemplateEditorControls {                                                                      \
        .Page = prefix "Sheet", .SourceCaption = caption, .SourceList = prefix "ItemList",         \
        .AddItem = prefix "AddItem", .LiteralBox = prefix "LiteralBox",                            \
        .AddLiteral = prefix "AddLiteral",                                                         \
        .Radio = {prefix "HalfSpace", prefix "FullSpace", prefix "Comma", prefix "LineBreak"},     \
        .AddSeparator = prefix "AddSeparator", .TemplateList = prefix "TemplateList",              \
        .Up = prefix "Up", .Down = prefix "Down", .Delete = prefix "Delete",                       \
        .CountLabel = prefix "CountLabel", .Example = prefix "Example",                            \
        .CountOperation = "TOptionsForm.Count" prefix "Char",                                      \
    }

// Adjacent literals join: the prefix "TsunamiObs" gives the list name "TsunamiObsItemList" and the
// count operation "TOptionsForm.CountTsunamiObsChar".
const TTemplateEditorControls TsunamiObsControls = TOBREL_EDITOR_CONTROLS("TsunamiObs", "津波の観測");
const TTemplateEditorControls LongPeriodControls =
    TOBREL_EDITOR_CONTROLS("LongPeriod", "長周期地震動");
const TTemplateEditorControls NankaiControls = TOBREL_EDITOR_CONTROLS("Nankai", "南海トラフ");

#undef TOBREL_EDITOR_CONTROLS

QCheckBox* MakeCheckBox(const char* name, const QString& caption, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// Turns tenths of a metre into metres with at most three significant digits: 5 gives "0.5m", 10
// gives "1m".
QString MetresCaption(int tenths) {
    return QString::number(tenths / 10.0, 'g', 3) + QStringLiteral("m");
}

} // namespace

// The composer is captured by reference and the options are kept by reference, so both must
// outlive the page.
TTsunamiObsTemplatePage::TTsunamiObsTemplatePage(TBulletinOptions& options,
                                                 const TFieldList& countBase,
                                                 TBulletinComposer& composer, QWidget* parent)
    : TTemplateEditorPage(
          TsunamiObsControls, TTemplateEditor::ForTsunamiObs(options), countBase,
          [&composer] { composer.ShowLaterInfoExample(SampleTsunamiObsRecord); }, parent),
      FOptions(options) {
    AddDescription(TTemplateEditor::ForTsunamiObsDescription(options));
    TsunamiObsEnabledBox =
        MakeCheckBox("TsunamiObsEnabledBox", QStringLiteral("津波の観測を投稿する"), this);
    TsunamiObsMinHeightBox = new QComboBox(this);
    TsunamiObsMinHeightBox->setObjectName(QStringLiteral("TsunamiObsMinHeightBox"));
    // Each item carries its tenths as data, so the handler below reads the data, not the position.
    for (const int tenths : TsunamiObsHeights)
        TsunamiObsMinHeightBox->addItem(MetresCaption(tenths), tenths);
    TideTimesBox = MakeCheckBox(
        "TideTimesBox", QStringLiteral("各地の満潮時刻・津波到達予想時刻に関する情報も投稿する"),
        this);

    auto* threshold = new QHBoxLayout;
    threshold->addWidget(new QLabel(QStringLiteral("最大波"), this));
    threshold->addWidget(TsunamiObsMinHeightBox);
    threshold->addWidget(new QLabel(QStringLiteral("以上の観測点か「重要」があれば投稿"), this));
    auto* rules = new QVBoxLayout;
    rules->addWidget(TsunamiObsEnabledBox);
    rules->addLayout(threshold);
    rules->addWidget(TideTimesBox);
    SwitchArea->addLayout(rules);

    connect(TsunamiObsEnabledBox, &QCheckBox::toggled, this,
            [this](bool checked) { FOptions.TsunamiObsEnabled = checked; });
    connect(TsunamiObsMinHeightBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index -1 comes when the box is emptied and is ignored.
        if (index >= 0)
            FOptions.TsunamiObsMinTenths = TsunamiObsMinHeightBox->itemData(index).toInt();
    });
    connect(TideTimesBox, &QCheckBox::toggled, this,
            [this](bool checked) { FOptions.TideTimesEnabled = checked; });
    // Fills the controls from the options; the handlers are already connected, so a changed check
    // writes back the value it just read.
    TTsunamiObsTemplatePage::Refresh();
}

void TTsunamiObsTemplatePage::Refresh() {
    TTemplateEditorPage::Refresh();
    TsunamiObsEnabledBox->setChecked(FOptions.TsunamiObsEnabled);
    // A height from the settings that the list lacks joins it, so that it
    // is shown as it is and kept.
    int index = TsunamiObsMinHeightBox->findData(FOptions.TsunamiObsMinTenths);
    if (index < 0) {
        TsunamiObsMinHeightBox->addItem(MetresCaption(FOptions.TsunamiObsMinTenths),
                                        FOptions.TsunamiObsMinTenths);
        // The appended item is the last one.
        index = TsunamiObsMinHeightBox->count() - 1;
    }
    TsunamiObsMinHeightBox->setCurrentIndex(index);
    TideTimesBox->setChecked(FOptions.TideTimesEnabled);
}

TLongPeriodTemplatePage::TLongPeriodTemplatePage(TBulletinOptions& options,
                                                 const TFieldList& countBase,
                                                 TBulletinComposer& composer, QWidget* parent)
    : TTemplateEditorPage(
          LongPeriodControls, TTemplateEditor::ForLongPeriod(options), countBase,
          [&composer] { composer.ShowLaterInfoExample(SampleLongPeriodRecord); }, parent),
      FOptions(options) {
    AddDescription(TTemplateEditor::ForLongPeriodDescription(options));
    LongPeriodEnabledBox =
        MakeCheckBox("LongPeriodEnabledBox", QStringLiteral("長周期地震動を投稿する"), this);
    LongPeriodMinClassBox = new QComboBox(this);
    LongPeriodMinClassBox->setObjectName(QStringLiteral("LongPeriodMinClassBox"));
    // Four items, so position i stands for class i + 1.
    for (int level = 1; level <= 4; ++level)
        LongPeriodMinClassBox->addItem(QStringLiteral("階級") + QString::number(level));

    auto* threshold = new QHBoxLayout;
    threshold->addWidget(new QLabel(QStringLiteral("最大長周期地震動階級"), this));
    threshold->addWidget(LongPeriodMinClassBox);
    threshold->addWidget(new QLabel(QStringLiteral("以上"), this));
    auto* rules = new QVBoxLayout;
    rules->addWidget(LongPeriodEnabledBox);
    rules->addLayout(threshold);
    SwitchArea->addLayout(rules);

    connect(LongPeriodEnabledBox, &QCheckBox::toggled, this,
            [this](bool checked) { FOptions.LongPeriodEnabled = checked; });
    connect(LongPeriodMinClassBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            FOptions.LongPeriodMinClass = index + 1;
    });
    TLongPeriodTemplatePage::Refresh();
}

void TLongPeriodTemplatePage::Refresh() {
    TTemplateEditorPage::Refresh();
    LongPeriodEnabledBox->setChecked(FOptions.LongPeriodEnabled);
    // The reverse mapping: class 3 selects position 2.
    LongPeriodMinClassBox->setCurrentIndex(FOptions.LongPeriodMinClass - 1);
}

TNankaiTemplatePage::TNankaiTemplatePage(TBulletinOptions& options, const TFieldList& countBase,
                                         TBulletinComposer& composer, QWidget* parent)
    : TTemplateEditorPage(
          NankaiControls, TTemplateEditor::ForNankai(options), countBase,
          [&composer] { composer.ShowLaterInfoExample(SampleNankaiRecord); }, parent) {
    // This page keeps no options and has no switch or threshold, so only this note goes into
    // SwitchArea.
    auto* note = new QLabel(
        QStringLiteral("南海トラフ地震臨時情報と関連解説情報は、いつもすべて投稿します。"
                       "見出しが投稿先に収まらないときは、文の切れ目で切ります"),
        this);
    note->setWordWrap(true);
    SwitchArea->addWidget(note);
}

} // namespace tobrel
