/*
 * Edits one account's posting rules inside a group box: the kinds of post, the lowest intensity
 * and magnitude, the areas, two switches that follow or override the settings for every account,
 * and a daily limit, plus today's count and a summary. Bind supplies a getter and a setter for the
 * rules and refreshes. From then on every widget signal calls Store, which reads the current
 * rules, applies what the widgets show, drops unread text for changed keys, writes through the
 * setter and calls Refresh to redraw from the getter. FRefreshing stops Store from running while
 * Refresh sets widgets, because their signals would otherwise write half-shown rules back.
 */
#include "options/rules_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include "bulletin/intensity_class.h"
#include "common/eew_area_table.h"
#include "common/eew_areas.h"
#include "options/area_picker.h"
#include "rules/post_kinds.h"
#include "rules/rule_keys.h"
#include "rules/rule_summary.h"

namespace tobrel {

namespace {

// Converts with an explicit length, so embedded zero bytes do not cut the text short.
QString FromUtf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A choice of three: follow the settings for every account, on, off.
QComboBox* TriState(QWidget* parent, const QString& name, const QString& on, const QString& off) {
    // Index 0 means no override, 1 is the on text and 2 is the off text; ShowTriState and
    // TriStateOf depend on this order.
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItem(QStringLiteral("全体の設定に従う"));
    box->addItem(on);
    box->addItem(off);
    return box;
}

// Maps nullopt to 0, true to 1 and false to 2, the inverse of TriStateOf.
void ShowTriState(QComboBox* box, const std::optional<bool>& value) {
    box->setCurrentIndex(!value ? 0 : *value ? 1 : 2);
}

std::optional<bool> TriStateOf(const QComboBox* box) {
    if (box->currentIndex() == 0)
        return std::nullopt;
    return box->currentIndex() == 1;
}

// The areas in words: "神奈川県、宮城県北部 (220)".
QString AreasWords(const TAccountRules& rules) {
    // Areas that could not be read show their stored text first. Otherwise, with no prefectures or
    // codes, the whole country is shown; else prefectures come before area labels, joined with the
    // Japanese comma.
    if (const TUnreadRule* unread = FindUnread(rules, "Areas"))
        return QStringLiteral("読めません: ") + FromUtf8(unread->Text);
    if (!rules.HasAreas())
        return QStringLiteral("全国（指定なし）");
    QStringList names;
    for (const std::string& prefecture : rules.Prefectures)
        names << FromUtf8(prefecture);
    for (const int code : rules.AreaCodes)
        names << FromUtf8(TEewArea{code, EewAreaName(code)}.Label());
    return names.join(QStringLiteral("、"));
}

} // namespace

TRulesEditor::TRulesEditor(QWidget* parent) : QGroupBox(QStringLiteral("投稿する報"), parent) {
    setObjectName(QStringLiteral("RulesBox"));
    // The default picker opens TAreaPicker over this box; an empty result leaves the rules
    // unchanged in AreasButtonClick.
    FAreaPick = [this](const TAccountRules& rules) { return TAreaPicker::Pick(this, rules); };

    auto* kinds = new QGridLayout;
    int column = 0;
    for (const TPostKindInfo& info : PostKindTable()) {
        auto* box = new QCheckBox(FromUtf8(info.Caption), this);
        box->setObjectName(QStringLiteral("Kind_") + QString::fromLatin1(info.Key));
        connect(box, &QCheckBox::toggled, this, [this] { Store(); });
        // Boxes fill two columns left to right, and the row comes from the count before this box
        // is pushed: boxes 0 and 1 share row 0, and box 2 starts row 1.
        kinds->addWidget(box, static_cast<int>(KindBoxes.size()) / 2, column);
        column = 1 - column;
        KindBoxes.push_back(box);
    }

    MinIntensityBox = new QComboBox(this);
    MinIntensityBox->setObjectName(QStringLiteral("MinIntensityBox"));
    // Index 0 means no minimum and index k is intensity rank k, matching how Refresh and Store map
    // MinIntensity.
    MinIntensityBox->addItem(QStringLiteral("指定なし"));
    for (int rank = 1; rank <= IntensityRanks; ++rank)
        MinIntensityBox->addItem(QStringLiteral("震度") + FromUtf8(IntensityWords(rank)) +
                                 QStringLiteral("以上"));
    MinMagnitudeCheck = new QCheckBox(QStringLiteral("マグニチュード"), this);
    MinMagnitudeCheck->setObjectName(QStringLiteral("MinMagnitudeCheck"));
    MinMagnitudeSpin = new QDoubleSpinBox(this);
    MinMagnitudeSpin->setObjectName(QStringLiteral("MinMagnitudeSpin"));
    // The rules keep magnitude in tenths; the spin shows 0.0 to 10.0 in steps of 0.5, which is 0
    // to 100 when stored.
    MinMagnitudeSpin->setRange(0.0, 10.0);
    MinMagnitudeSpin->setDecimals(1);
    MinMagnitudeSpin->setSingleStep(0.5);
    MinMagnitudeSpin->setValue(5.0);

    AreasLabel = new QLabel(this);
    AreasLabel->setObjectName(QStringLiteral("AreasLabel"));
    AreasLabel->setWordWrap(true);
    AreasButton = new QPushButton(QStringLiteral("地域を選ぶ…"), this);
    AreasButton->setObjectName(QStringLiteral("AreasButton"));

    SignificantOnlyBox = TriState(this, QStringLiteral("SignificantOnlyBox"),
                                  QStringLiteral("変化のあった報だけ"), QStringLiteral("すべての報"));
    ReplyChainBox = TriState(this, QStringLiteral("ReplyChainBox"),
                             QStringLiteral("返信としてつなげる"), QStringLiteral("つなげない"));
    DailyLimitCheck = new QCheckBox(QStringLiteral("この投稿先の1日の上限"), this);
    DailyLimitCheck->setObjectName(QStringLiteral("DailyLimitCheck"));
    DailyLimitSpin = new QSpinBox(this);
    DailyLimitSpin->setObjectName(QStringLiteral("DailyLimitSpin"));
    // A value of 0 is displayed as なし.
    DailyLimitSpin->setRange(0, 9999);
    DailyLimitSpin->setSpecialValueText(QStringLiteral("なし"));
    DailyLimitSpin->setAlignment(Qt::AlignRight);

    TodayLabel = new QLabel(this);
    TodayLabel->setObjectName(QStringLiteral("TodayLabel"));
    UnreadReason = new QLabel(this);
    UnreadReason->setObjectName(QStringLiteral("UnreadReason"));
    UnreadReason->setWordWrap(true);
    UnreadReason->hide(); // until a key could not be read
    Summary = new QLabel(this);
    Summary->setObjectName(QStringLiteral("RulesSummary"));
    Summary->setWordWrap(true);

    auto* magnitude = new QHBoxLayout;
    magnitude->addWidget(MinMagnitudeCheck);
    magnitude->addWidget(MinMagnitudeSpin);
    magnitude->addWidget(new QLabel(QStringLiteral("以上"), this));
    magnitude->addStretch(1);
    auto* areas = new QHBoxLayout;
    areas->addWidget(AreasLabel, 1);
    areas->addWidget(AreasButton);
    auto* limit = new QHBoxLayout;
    limit->addWidget(DailyLimitCheck);
    limit->addWidget(DailyLimitSpin);
    limit->addSpacing(12);
    limit->addWidget(TodayLabel);
    limit->addStretch(1);

    auto* grid = new QGridLayout(this);
    grid->setColumnStretch(1, 1);
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("種類"), this), row, 0, Qt::AlignTop);
    grid->addLayout(kinds, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("震度"), this), row, 0);
    grid->addWidget(MinIntensityBox, row++, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("規模"), this), row, 0);
    grid->addLayout(magnitude, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("地域"), this), row, 0, Qt::AlignTop);
    grid->addLayout(areas, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("続報"), this), row, 0);
    grid->addWidget(SignificantOnlyBox, row++, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("返信"), this), row, 0);
    grid->addWidget(ReplyChainBox, row++, 1, Qt::AlignLeft);
    grid->addLayout(limit, row++, 0, 1, 2);
    grid->addWidget(UnreadReason, row++, 0, 1, 2);
    grid->addWidget(Summary, row++, 0, 1, 2);

    connect(MinIntensityBox, &QComboBox::currentIndexChanged, this, [this] { Store(); });
    connect(MinMagnitudeCheck, &QCheckBox::toggled, this, [this] { Store(); });
    connect(MinMagnitudeSpin, &QDoubleSpinBox::valueChanged, this, [this] { Store(); });
    connect(SignificantOnlyBox, &QComboBox::currentIndexChanged, this, [this] { Store(); });
    connect(ReplyChainBox, &QComboBox::currentIndexChanged, this, [this] { Store(); });
    connect(DailyLimitCheck, &QCheckBox::toggled, this, [this] { Store(); });
    connect(DailyLimitSpin, &QSpinBox::valueChanged, this, [this] { Store(); });
    connect(AreasButton, &QPushButton::clicked, this, &TRulesEditor::AreasButtonClick);
}

void TRulesEditor::ShowTodayCount(int count) {
    TodayLabel->setText(QStringLiteral("本日: %1 件").arg(count));
}

// Refresh runs at once, so the boxes show the bound account's rules before any edit can reach
// Store.
void TRulesEditor::Bind(TGet get, TSet set) {
    FGet = std::move(get);
    FSet = std::move(set);
    Refresh();
}

void TRulesEditor::Refresh() {
    // While unbound, the boxes keep whatever they last showed.
    if (!FGet)
        return;
    const TAccountRules rules = FGet();
    FRefreshing = true;
    // Unset kinds mean every kind.
    const TKindSet kinds = rules.Kinds.value_or(TKindSet::All());
    int chosen = 0;
    // chosen counts the boxes ticked after the update, for the enabling rule below: with one box
    // ticked, that box is disabled and the rest stay enabled; with two or more, all are enabled.
    for (std::size_t i = 0; i < KindBoxes.size(); ++i) {
        KindBoxes[i]->setChecked(kinds.Has(PostKindTable()[i].Kind));
        chosen += KindBoxes[i]->isChecked() ? 1 : 0;
    }
    // At least one kind: an account that posts nothing is switched off instead.
    for (QCheckBox* box : KindBoxes)
        box->setEnabled(chosen > 1 || !box->isChecked());
    MinIntensityBox->setCurrentIndex(rules.MinIntensity.value_or(0));
    MinMagnitudeCheck->setChecked(rules.MinMagnitude.has_value());
    MinMagnitudeSpin->setEnabled(rules.MinMagnitude.has_value());
    // With no minimum the spin keeps its last value, so ticking the check offers it again; stored
    // tenths 55 show as 5.5.
    if (rules.MinMagnitude)
        MinMagnitudeSpin->setValue(*rules.MinMagnitude / 10.0);
    AreasLabel->setText(AreasWords(rules));
    ShowTriState(SignificantOnlyBox, rules.SignificantOnly);
    ShowTriState(ReplyChainBox, rules.ReplyChain);
    DailyLimitCheck->setChecked(rules.DailyLimit.has_value());
    // The spins are enabled only here, so ticking a check enables its spin through Store's closing
    // Refresh; with no limit the spin is reset to 0.
    DailyLimitSpin->setEnabled(rules.DailyLimit.has_value());
    DailyLimitSpin->setValue(rules.DailyLimit.value_or(0));
    UnreadReason->setText(FromUtf8(UnreadRulesReason(rules)));
    // The reason label is visible only while some rule could not be read.
    UnreadReason->setVisible(!rules.Readable());
    Summary->setText(QStringLiteral("まとめ: ") + FromUtf8(RulesSummary(rules)));
    FRefreshing = false;
}

void TRulesEditor::Store() {
    // Does nothing while Refresh is setting widgets, or while unbound.
    if (FRefreshing || !FGet || !FSet)
        return;
    // Starts from the stored rules, so unread text and anything this box does not edit carry over;
    // before is kept to find which keys changed.
    const TAccountRules before = FGet();
    TAccountRules rules = before;
    TKindSet kinds;
    for (std::size_t i = 0; i < KindBoxes.size(); ++i)
        if (KindBoxes[i]->isChecked())
            kinds.Add(PostKindTable()[i].Kind);
    // All kinds ticked is stored as unset, which Refresh reads as all; an empty set leaves the
    // stored kinds as they were.
    if (kinds == TKindSet::All())
        rules.Kinds.reset();
    else if (!kinds.Empty())
        rules.Kinds = kinds;
    const int intensity = MinIntensityBox->currentIndex();
    rules.MinIntensity = intensity > 0 ? std::optional<int>(intensity) : std::nullopt;
    rules.MinMagnitude.reset();
    if (MinMagnitudeCheck->isChecked())
        rules.MinMagnitude = static_cast<int>(MinMagnitudeSpin->value() * 10 + 0.5);
    rules.SignificantOnly = TriStateOf(SignificantOnlyBox);
    rules.ReplyChain = TriStateOf(ReplyChainBox);
    rules.DailyLimit.reset();
    if (DailyLimitCheck->isChecked())
        rules.DailyLimit = DailyLimitSpin->value();
    // A rule changed here is set anew: its unread text goes.
    for (const std::string& key : RuleKeys())
        if (RuleText(rules, key) != RuleText(before, key))
            ForgetUnread(rules, key);
    // Refreshing after the write shows what the getter now returns and reapplies the enabling
    // rules.
    FSet(rules);
    Refresh();
}

void TRulesEditor::AreasButtonClick() {
    if (!FGet || !FSet || !FAreaPick)
        return;
    // The picker starts from the current rules; an empty result returns without writing anything.
    const std::optional<TAccountRules> picked = FAreaPick(FGet());
    if (!picked)
        return;
    // The rules are read again and only the two area lists are taken from the picker, so every
    // other rule comes from the store.
    TAccountRules rules = FGet();
    rules.Prefectures = picked->Prefectures;
    rules.AreaCodes = picked->AreaCodes;
    TidyAreas(rules);
    // The areas are set anew, so their unread text is dropped.
    ForgetUnread(rules, "Areas");
    FSet(rules);
    Refresh();
}

} // namespace tobrel
