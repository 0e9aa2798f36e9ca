/*
 * Shows the EEW send conditions and the temporary-log switch, and passes every click to the
 * objects behind them. The widgets keep no state of their own: each handler hands the click or new
 * value to TSendConditions (or sets CheckBox7 in TBulletinOptions), and Refresh then reads every
 * tick, position, value text and the group box's enabled state back from the conditions. The
 * conditions' change callback also runs Refresh, so changes made through the conditions elsewhere
 * show here. The page holds references to both objects, so they must outlive it.
 */
#include "options/conditions_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "bulletin/bulletin_options.h"
#include "bulletin/send_conditions.h"
#include "options/up_down.h"

namespace tobrel {

namespace {

// Read-only, so a threshold changes only through its up-down, and the text shown is the one the
// conditions hold.
QLineEdit* MakeValueBox(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    edit->setAlignment(Qt::AlignRight);
    edit->setFixedWidth(56);
    return edit;
}

} // namespace

TConditionsPage::TConditionsPage(TSendConditions& conditions, TBulletinOptions& options,
                                 QWidget* parent)
    : QWidget(parent), FConditions(conditions), FOptions(options) {
    setObjectName(QStringLiteral("TabSheet6"));

    CheckBox6 = new QCheckBox(QStringLiteral("EEW送信条件を指定する"), this);
    CheckBox6->setObjectName(QStringLiteral("CheckBox6"));

    RadioButton11 = new QRadioButton(QStringLiteral("独自に設定する"), this);
    RadioButton11->setObjectName(QStringLiteral("RadioButton11"));
    RadioButton12 = new QRadioButton(QStringLiteral("Senvikのポップアップ条件を使用する"), this);
    RadioButton12->setObjectName(QStringLiteral("RadioButton12"));
    // Each pair of radio buttons is exclusive only within its own group, so choosing the mode does
    // not clear the kind, and the other way round.
    auto* modeGroup = new QButtonGroup(this);
    modeGroup->addButton(RadioButton11);
    modeGroup->addButton(RadioButton12);

    GroupBox14 = new QGroupBox(QStringLiteral("送信条件"), this);
    GroupBox14->setObjectName(QStringLiteral("GroupBox14"));
    RadioButton9 = new QRadioButton(QStringLiteral("警報の発令時のみ"), GroupBox14);
    RadioButton9->setObjectName(QStringLiteral("RadioButton9"));
    RadioButton10 = new QRadioButton(QStringLiteral("以下の条件で"), GroupBox14);
    RadioButton10->setObjectName(QStringLiteral("RadioButton10"));
    auto* kindGroup = new QButtonGroup(this);
    kindGroup->addButton(RadioButton9);
    kindGroup->addButton(RadioButton10);

    CheckBox13 = new QCheckBox(QStringLiteral("マグニチュード"), GroupBox14);
    CheckBox13->setObjectName(QStringLiteral("CheckBox13"));
    Edit8 = MakeValueBox("Edit8", GroupBox14);
    // Ranges from 0 to the maximum TSendConditions declares for it; UpDown3 below follows the same
    // pattern.
    UpDown2 = new TUpDown(0, TSendConditions::UpDown2Max, GroupBox14);
    UpDown2->setObjectName(QStringLiteral("UpDown2"));
    UpDown2->SetAssociate(Edit8);

    Label19 = new QLabel(QStringLiteral("or"), GroupBox14);
    Label19->setObjectName(QStringLiteral("Label19"));
    QFont bold = Label19->font();
    bold.setBold(true);
    Label19->setFont(bold);

    CheckBox14 = new QCheckBox(QStringLiteral("現在地予想震度"), GroupBox14);
    CheckBox14->setObjectName(QStringLiteral("CheckBox14"));
    Edit7 = MakeValueBox("Edit7", GroupBox14);
    UpDown3 = new TUpDown(0, TSendConditions::UpDown3Max, GroupBox14);
    UpDown3->setObjectName(QStringLiteral("UpDown3"));
    UpDown3->SetAssociate(Edit7);

    CheckBox7 = new QCheckBox(QStringLiteral("Output temporary data to \"Temp.log\""), this);
    CheckBox7->setObjectName(QStringLiteral("CheckBox7"));

    // The two threshold rows, indented under "以下の条件で".
    auto* rows = new QGridLayout;
    // Row 0 holds the magnitude threshold, row 1 the bold "or" across the first four columns, and
    // row 2 the intensity threshold; the stretch on column 4 keeps the rows to the left.
    rows->setContentsMargins(24, 0, 0, 0);
    rows->setHorizontalSpacing(6);
    rows->addWidget(CheckBox13, 0, 0);
    rows->addWidget(Edit8, 0, 1);
    rows->addWidget(UpDown2, 0, 2);
    rows->addWidget(new QLabel(QStringLiteral("以上"), GroupBox14), 0, 3);
    rows->addWidget(Label19, 1, 0, 1, 4, Qt::AlignLeft);
    rows->addWidget(CheckBox14, 2, 0);
    rows->addWidget(Edit7, 2, 1);
    rows->addWidget(UpDown3, 2, 2);
    rows->addWidget(new QLabel(QStringLiteral("以上"), GroupBox14), 2, 3);
    rows->setColumnStretch(4, 1);
    // This margin indents the "or" relative to the check boxes.
    Label19->setContentsMargins(40, 0, 0, 0);

    auto* groupLayout = new QVBoxLayout(GroupBox14);
    groupLayout->addWidget(RadioButton9);
    groupLayout->addWidget(RadioButton10);
    groupLayout->addLayout(rows);

    auto* modeLayout = new QVBoxLayout;
    modeLayout->setContentsMargins(20, 0, 0, 0);
    modeLayout->addWidget(RadioButton11);
    modeLayout->addWidget(RadioButton12);
    modeLayout->addWidget(GroupBox14);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CheckBox6);
    layout->addLayout(modeLayout);
    layout->addStretch(1);
    layout->addWidget(CheckBox7);

    // clicked is emitted only for the user's own clicks, not for the setChecked calls in Refresh.
    connect(CheckBox6, &QCheckBox::clicked, this, &TConditionsPage::CheckBox6Click);
    connect(CheckBox7, &QCheckBox::clicked, this, &TConditionsPage::CheckBox7Click);
    connect(RadioButton9, &QRadioButton::clicked, this, &TConditionsPage::RadioButton9Click);
    connect(RadioButton10, &QRadioButton::clicked, this, &TConditionsPage::RadioButton10Click);
    connect(RadioButton11, &QRadioButton::clicked, this, &TConditionsPage::RadioButton11Click);
    connect(RadioButton12, &QRadioButton::clicked, this, &TConditionsPage::RadioButton12Click);
    connect(CheckBox13, &QCheckBox::clicked, this, &TConditionsPage::CheckBox13Click);
    connect(CheckBox14, &QCheckBox::clicked, this, &TConditionsPage::CheckBox14Click);
    // The up-downs report a pending value through ChangingEx, and the handlers pass it on.
    connect(UpDown2, &TUpDown::ChangingEx, this, &TConditionsPage::UpDown2ChangingEx);
    connect(UpDown3, &TUpDown::ChangingEx, this, &TConditionsPage::UpDown3ChangingEx);

    // The conditions keep this callback, which captures the page.
    FConditions.SetOnChange([this] { Refresh(); });
    Refresh();
}

void TConditionsPage::Refresh() {
    // The blockers silence the listed buttons' signals while their states are set and release them
    // when Refresh returns; the up-downs and value boxes are not blocked.
    const QSignalBlocker blockers[] = {
        QSignalBlocker(CheckBox6),     QSignalBlocker(CheckBox7),     QSignalBlocker(RadioButton9),
        QSignalBlocker(RadioButton10), QSignalBlocker(RadioButton11), QSignalBlocker(RadioButton12),
        QSignalBlocker(CheckBox13),    QSignalBlocker(CheckBox14),
    };
    CheckBox6->setChecked(FConditions.CheckBox6());
    CheckBox7->setChecked(FOptions.CheckBox7);
    RadioButton11->setChecked(FConditions.RadioButton11());
    RadioButton12->setChecked(FConditions.RadioButton12());
    RadioButton9->setChecked(FConditions.RadioButton9());
    RadioButton10->setChecked(FConditions.RadioButton10());
    CheckBox13->setChecked(FConditions.CheckBox13());
    CheckBox14->setChecked(FConditions.CheckBox14());
    // Position and text both come from the conditions, so each box shows the text the conditions
    // hold for that position.
    UpDown2->SetPosition(FConditions.UpDown2Position());
    UpDown3->SetPosition(FConditions.UpDown3Position());
    Edit8->setText(QString::fromStdString(FConditions.Edit8()));
    Edit7->setText(QString::fromStdString(FConditions.Edit7()));
    // Whether the thresholds can be used is the conditions' decision, read again on every refresh.
    GroupBox14->setEnabled(FConditions.GroupBox14Enabled());
}

// Unlike the other handlers, this one does not call Refresh; the page follows only if SetCheckBox6
// fires the conditions' change callback.
void TConditionsPage::CheckBox6Click(bool checked) {
    FConditions.SetCheckBox6(checked);
}

// The option lives outside the conditions, so neither Refresh nor the change callback follows.
void TConditionsPage::CheckBox7Click(bool checked) {
    FOptions.CheckBox7 = checked;
}

// Each handler from here on passes the click on and then refreshes, so every widget that depends
// on the choice, such as GroupBox14's enabled state, follows at once.
void TConditionsPage::RadioButton9Click() {
    FConditions.RadioButton9Click();
    Refresh();
}

void TConditionsPage::RadioButton10Click() {
    FConditions.RadioButton10Click();
    Refresh();
}

void TConditionsPage::RadioButton11Click() {
    FConditions.RadioButton11Click();
    Refresh();
}

void TConditionsPage::RadioButton12Click() {
    FConditions.RadioButton12Click();
    Refresh();
}

void TConditionsPage::CheckBox13Click(bool checked) {
    FConditions.CheckBox13Click(checked);
    Refresh();
}

void TConditionsPage::CheckBox14Click(bool checked) {
    FConditions.CheckBox14Click(checked);
    Refresh();
}

// Refresh then sets UpDown2's position and Edit8's text from what the conditions hold after the
// call, not from the value passed.
void TConditionsPage::UpDown2ChangingEx(int newValue) {
    FConditions.UpDown2ChangingEx(newValue);
    Refresh();
}

// The same applies to UpDown3 and Edit7.
void TConditionsPage::UpDown3ChangingEx(int newValue) {
    FConditions.UpDown3ChangingEx(newValue);
    Refresh();
}

} // namespace tobrel
