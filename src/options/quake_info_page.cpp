/*
 * Builds the earthquake-information and tsunami-information template tabs, and the page that
 * groups them with the three later-information tabs. Each tab page passes its control names, its
 * template editor, a length table and an example callback to TTemplateEditorPage, then adds its
 * own switches under the base's SwitchArea. Toggling a switch writes straight into the shared
 * TBulletinOptions, and Refresh copies the options back into the boxes. TQuakeInfoPage owns the
 * length tables of the three later tabs and forwards Refresh, CountTweetChar and the
 * template-changed callback to all five tabs, in tab order.
 */
#include "options/quake_info_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include "bulletin/composer.h"
#include "bulletin/intensity_class.h"
#include "bulletin/tweet_length.h"

namespace tobrel {

namespace {

// Object names, captions and the count operation handed to TTemplateEditorPage for the earthquake
// tab; the tsunami table below fills the same fields, prefixed TsunamiInfo.
const TTemplateEditorControls QuakeInfoControls = {
    .Page = "QuakeInfoSheet",
    .SourceCaption = "地震情報",
    .SourceList = "QuakeInfoItemList",
    .AddItem = "QuakeInfoAddItem",
    .LiteralBox = "QuakeInfoLiteralBox",
    .AddLiteral = "QuakeInfoAddLiteral",
    .Radio = {"QuakeInfoHalfSpace", "QuakeInfoFullSpace", "QuakeInfoComma", "QuakeInfoLineBreak"},
    .AddSeparator = "QuakeInfoAddSeparator",
    .TemplateList = "QuakeInfoTemplateList",
    .Up = "QuakeInfoUp",
    .Down = "QuakeInfoDown",
    .Delete = "QuakeInfoDelete",
    .CountLabel = "QuakeInfoCountLabel",
    .Example = "QuakeInfoExample",
    .CountOperation = "TOptionsForm.CountQuakeInfoChar",
};

const TTemplateEditorControls TsunamiInfoControls = {
    .Page = "TsunamiInfoSheet",
    .SourceCaption = "津波情報",
    .SourceList = "TsunamiInfoItemList",
    .AddItem = "TsunamiInfoAddItem",
    .LiteralBox = "TsunamiInfoLiteralBox",
    .AddLiteral = "TsunamiInfoAddLiteral",
    .Radio = {"TsunamiInfoHalfSpace", "TsunamiInfoFullSpace", "TsunamiInfoComma",
              "TsunamiInfoLineBreak"},
    .AddSeparator = "TsunamiInfoAddSeparator",
    .TemplateList = "TsunamiInfoTemplateList",
    .Up = "TsunamiInfoUp",
    .Down = "TsunamiInfoDown",
    .Delete = "TsunamiInfoDelete",
    .CountLabel = "TsunamiInfoCountLabel",
    .Example = "TsunamiInfoExample",
    .CountOperation = "TOptionsForm.CountTsunamiInfoChar",
};

// Creates a check box owned by parent; the name is read as Latin-1, so it must hold only Latin-1
// characters.
QCheckBox* MakeCheckBox(const char* name, const QString& caption, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

} // namespace

// The example callback keeps a reference to composer, so the composer must outlive this page;
// options is kept in FOptions for the switch handlers and Refresh.
TQuakeInfoTemplatePage::TQuakeInfoTemplatePage(TBulletinOptions& options,
                                               const TFieldList& countBase,
                                               TBulletinComposer& composer, QWidget* parent)
    : TTemplateEditorPage(
          QuakeInfoControls, TTemplateEditor::ForQuakeInfo(options), countBase,
          [&composer] { composer.ShowQuakeInfoExample(); }, parent),
      FOptions(options) {
    AddDescription(TTemplateEditor::ForQuakeInfoDescription(options));
    QuakeInfoEnabledBox =
        MakeCheckBox("QuakeInfoEnabledBox", QStringLiteral("地震情報を投稿する"), this);
    QuakeInfoMinIntensityBox = new QComboBox(this);
    QuakeInfoMinIntensityBox->setObjectName(QStringLiteral("QuakeInfoMinIntensityBox"));
    // Combo index i holds intensity rank i + 1, so rank 1 sits at index 0; the handler and Refresh
    // below convert between the two.
    for (int rank = 1; rank <= IntensityRanks; ++rank)
        QuakeInfoMinIntensityBox->addItem(QString::fromStdString(IntensityWords(rank)));
    QuakeInfoMinIntensityBox->setToolTip(QStringLiteral(
        "最大震度のない情報（震源に関する情報など）は、同じ地震の先の情報の最大震度で決めます"));

    auto* threshold = new QHBoxLayout;
    threshold->addWidget(new QLabel(QStringLiteral("最大震度"), this));
    threshold->addWidget(QuakeInfoMinIntensityBox);
    threshold->addWidget(new QLabel(QStringLiteral("以上"), this));
    auto* rules = new QVBoxLayout;
    rules->addWidget(QuakeInfoEnabledBox);
    rules->addLayout(threshold);
    SwitchArea->addLayout(rules);

    connect(QuakeInfoEnabledBox, &QCheckBox::toggled, this,
            [this](bool checked) { FOptions.QuakeInfoEnabled = checked; });
    // Index -1, meaning no item is current, is ignored so the option is never set to 0; choosing
    // index 4 stores rank 5.
    connect(QuakeInfoMinIntensityBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            FOptions.QuakeInfoMinIntensity = index + 1;
    });
    // Shows the current options at once; the qualified call runs this class's Refresh, which first
    // refreshes the base editor. Setting the boxes emits their signals, and the handlers only
    // write the same values back.
    TQuakeInfoTemplatePage::Refresh();
}

void TQuakeInfoTemplatePage::Refresh() {
    TTemplateEditorPage::Refresh();
    QuakeInfoEnabledBox->setChecked(FOptions.QuakeInfoEnabled);
    // Rank r selects index r - 1, e.g. rank 3 shows the third entry.
    QuakeInfoMinIntensityBox->setCurrentIndex(FOptions.QuakeInfoMinIntensity - 1);
}

TTsunamiInfoTemplatePage::TTsunamiInfoTemplatePage(TBulletinOptions& options,
                                                   const TFieldList& countBase,
                                                   TBulletinComposer& composer, QWidget* parent)
    : TTemplateEditorPage(
          TsunamiInfoControls, TTemplateEditor::ForTsunamiInfo(options), countBase,
          [&composer] { composer.ShowTsunamiInfoExample(); }, parent),
      FOptions(options) {
    AddDescription(TTemplateEditor::ForTsunamiInfoDescription(options));
    TsunamiInfoEnabledBox =
        MakeCheckBox("TsunamiInfoEnabledBox", QStringLiteral("津波情報を投稿する"), this);
    TsunamiInfoEnabledBox->setToolTip(QStringLiteral(
        "大津波警報・津波警報・津波注意報とその解除は、上限や「変化のあった報だけ」に"
        "かかわらずすべて投稿します"));
    TsunamiForecastBox = MakeCheckBox("TsunamiForecastBox",
                                      QStringLiteral("津波予報（若干の海面変動）も投稿する"), this);
    auto* rules = new QVBoxLayout;
    rules->addWidget(TsunamiInfoEnabledBox);
    rules->addWidget(TsunamiForecastBox);
    SwitchArea->addLayout(rules);

    connect(TsunamiInfoEnabledBox, &QCheckBox::toggled, this,
            [this](bool checked) { FOptions.TsunamiInfoEnabled = checked; });
    connect(TsunamiForecastBox, &QCheckBox::toggled, this,
            [this](bool checked) { FOptions.TsunamiForecastEnabled = checked; });
    // As on the earthquake tab, the boxes show the options from the start and their toggled
    // handlers write back unchanged values.
    TTsunamiInfoTemplatePage::Refresh();
}

void TTsunamiInfoTemplatePage::Refresh() {
    TTemplateEditorPage::Refresh();
    TsunamiInfoEnabledBox->setChecked(FOptions.TsunamiInfoEnabled);
    TsunamiForecastBox->setChecked(FOptions.TsunamiForecastEnabled);
}

// The three later length tables are built in the initializer list, before the body constructs the
// tabs that receive references to them, and they live as long as this page.
TQuakeInfoPage::TQuakeInfoPage(TBulletinOptions& options, const TFieldList& quakeCountBase,
                               const TFieldList& tsunamiCountBase, TBulletinComposer& composer,
                               QWidget* parent)
    : QWidget(parent), FTsunamiObsCountBase(MakeCountBaseTsunamiObs()),
      FLongPeriodCountBase(MakeCountBaseLongPeriod()), FNankaiCountBase(MakeCountBaseNankai()) {
    setObjectName(QStringLiteral("TabSheet9"));
    // The tabs are created without a parent; addTab below reparents each one to the tab widget,
    // which then owns it.
    QuakeInfoSheet = new TQuakeInfoTemplatePage(options, quakeCountBase, composer);
    TsunamiInfoSheet = new TTsunamiInfoTemplatePage(options, tsunamiCountBase, composer);
    TsunamiObsSheet = new TTsunamiObsTemplatePage(options, FTsunamiObsCountBase, composer);
    LongPeriodSheet = new TLongPeriodTemplatePage(options, FLongPeriodCountBase, composer);
    NankaiSheet = new TNankaiTemplatePage(options, FNankaiCountBase, composer);
    Tabs = new QTabWidget(this);
    Tabs->setObjectName(QStringLiteral("QuakeInfoTabs"));
    Tabs->addTab(QuakeInfoSheet, QStringLiteral("地震情報"));
    Tabs->addTab(TsunamiInfoSheet, QStringLiteral("津波情報"));
    Tabs->addTab(TsunamiObsSheet, QStringLiteral("津波の観測"));
    Tabs->addTab(LongPeriodSheet, QStringLiteral("長周期地震動"));
    Tabs->addTab(NankaiSheet, QStringLiteral("南海トラフ"));
    auto* layout = new QVBoxLayout(this);
    // With no margins the tab widget fills the whole page.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Tabs);
}

// Lists the tabs in the order they were added to Tabs; each fan-out method below visits them in
// this order.
std::vector<TTemplateEditorPage*> TQuakeInfoPage::Sheets() const {
    return {QuakeInfoSheet, TsunamiInfoSheet, TsunamiObsSheet, LongPeriodSheet, NankaiSheet};
}

void TQuakeInfoPage::Refresh() {
    for (TTemplateEditorPage* sheet : Sheets())
        sheet->Refresh();
}

void TQuakeInfoPage::CountTweetChar() {
    for (TTemplateEditorPage* sheet : Sheets())
        sheet->CountTweetChar();
}

// Every tab gets the same callback, so an edit on any tab calls it.
void TQuakeInfoPage::SetTemplateChanged(const std::function<void()>& templateChanged) {
    for (TTemplateEditorPage* sheet : Sheets())
        sheet->SetTemplateChanged(templateChanged);
}

} // namespace tobrel
