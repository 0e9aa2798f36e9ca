/*
 * Edits how bulletins are posted: the X API choice, switches and a daily limit common to all
 * destinations, and a list of destination accounts, each with its own rules. The list always
 * begins with the X row, followed by the accounts of TDestinationSet in their stored order.
 * Choosing a row shows either the X group or the account editor, and binds the rules editor to
 * that destination's rules. X edits go straight into TPostingSettings; account edits copy the
 * account set, change the copy and hand it back with SetAccounts, then AccountChanged redraws the
 * rows and calls the FChanged hook. FFilling marks list changes the code makes itself, so the
 * list's signals ignore them.
 */
#include "options/posting_page.h"

#include <cctype>

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "options/account_editor.h"
#include "options/rules_editor.h"
#include "options/rules_example_dialog.h"
#include "rules/rule_summary.h"
#include "services/common/https_url.h"
#include "services/services.h"
#include "settings/posting_section.h"

namespace tobrel {

namespace {

// Converts the UTF-8 bytes of s, with its size as the length.
QString FromUtf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Column indices of AccountList. Each row also keeps its destination's name under NameRole in the
// first column, and rows are matched by that value.
enum TColumn { colName, colAccount, colEnabled, colRules };
constexpr int NameRole = Qt::UserRole;

// What tells one account of a service from another in the list: its first
// text key when it has one (a handle as "@handle", a chat as it is, an
// address by its server; a secret address, a webhook's, by its server
// alone), otherwise its server.
std::string AccountWords(const TAccount& account) {
    // An unknown service has no keys, so the account's Host is shown. Otherwise the first key that
    // is non-empty and is either text or a secret holding "://" decides.
    if (const TService* service = FindService(account.Service))
        for (const TAccountKey& key : service->Keys) {
            const std::string& value = account.Value(key.Key);
            const bool address = value.find("://") != std::string::npos;
            if (value.empty() || !(key.Kind == TAccountKeyKind::akText ||
                                   (key.Kind == TAccountKeyKind::akSecret && address)))
                continue;
            // An address shows only its host; a value ReadHttpsUrl cannot read gives an empty
            // string, not the Host fallback.
            if (address) {
                std::string reason;
                const auto url = ReadHttpsUrl(value, reason);
                return url ? url->Host : std::string();
            }
            // value is non-empty here, so value[0] exists. A value starting with '@', '-' or a
            // digit is shown as it is: "-100123" stays, "alice" becomes "@alice".
            const bool plain = value[0] == '@' || value[0] == '-' ||
                               std::isdigit(static_cast<unsigned char>(value[0]));
            return plain ? value : "@" + value;
        }
    return account.Host;
}

} // namespace

// Builds the widgets, wires the signals, and ends with RefreshAccounts, so the list and the chosen
// account are filled before the page is first shown.
TPostingPage::TPostingPage(TPostingSettings& settings, TDestinationSet& destinations,
                           TClock clock, QWidget* parent)
    : QWidget(parent), FSettings(settings), FDestinations(destinations), FClock(std::move(clock)) {
    setObjectName(QStringLiteral("TabSheet7"));

    GlobalBox = new QGroupBox(QStringLiteral("すべての投稿先に共通（アカウントごとに変えられます）"),
                              this);
    GlobalBox->setObjectName(QStringLiteral("GlobalBox"));
    CheckBox15 = new QCheckBox(QStringLiteral("変化のあった報だけ投稿する"), GlobalBox);
    CheckBox15->setObjectName(QStringLiteral("CheckBox15"));
    CheckBox16 = new QCheckBox(QStringLiteral("同じ地震の続報は返信としてつなげる"), GlobalBox);
    CheckBox16->setObjectName(QStringLiteral("CheckBox16"));
    Label20 = new QLabel(QStringLiteral("1日の投稿上限"), GlobalBox);
    Label20->setObjectName(QStringLiteral("Label20"));
    SpinEdit1 = new QSpinBox(GlobalBox);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    // 0 is shown as "なし" through the special value text.
    SpinEdit1->setRange(0, SpinEdit1Max);
    SpinEdit1->setSpecialValueText(QStringLiteral("なし"));
    SpinEdit1->setAlignment(Qt::AlignRight);
    SpinEdit1->setFixedWidth(80);
    Label20->setBuddy(SpinEdit1);
    Label21 = new QLabel(GlobalBox);
    Label21->setObjectName(QStringLiteral("Label21"));

    AccountList = new QTreeWidget(this);
    AccountList->setObjectName(QStringLiteral("AccountList"));
    AccountList->setHeaderLabels({QStringLiteral("投稿先"), QStringLiteral("アカウント"),
                                  QStringLiteral("有効"), QStringLiteral("条件")});
    AccountList->setRootIsDecorated(false);
    AccountList->setUniformRowHeights(true);
    AccountList->setSelectionMode(QAbstractItemView::SingleSelection);
    AccountList->header()->setStretchLastSection(true);
    AccountList->setColumnWidth(colName, 90);
    AccountList->setColumnWidth(colAccount, 130);
    AccountList->setColumnWidth(colEnabled, 40);
    AccountList->setMinimumWidth(380);
    AddAccountButton = new QToolButton(this);
    AddAccountButton->setObjectName(QStringLiteral("AddAccountButton"));
    AddAccountButton->setText(QStringLiteral("追加"));
    AddAccountButton->setPopupMode(QToolButton::InstantPopup);
    AddAccountMenu = new QMenu(AddAccountButton);
    // One menu entry per service; the name is copied into the lambda because the loop variable
    // does not outlive the loop.
    for (const TService& service : Services()) {
        const std::string name = service.Name;
        AddAccountMenu->addAction(FromUtf8(name) + QStringLiteral(" のアカウント"), this,
                                  [this, name] { AddAccount(name); });
    }
    AddAccountButton->setMenu(AddAccountMenu);
    RemoveAccountButton = new QPushButton(QStringLiteral("削除"), this);
    RemoveAccountButton->setObjectName(QStringLiteral("RemoveAccountButton"));
    ExampleButton = new QPushButton(QStringLiteral("例"), this);
    ExampleButton->setObjectName(QStringLiteral("ExampleButton"));
    ExampleButton->setToolTip(
        QStringLiteral("同梱の地震の記録を、どのアカウントがどう投稿するかを示します"));

    GroupBox15 = new QGroupBox(QStringLiteral("X (Twitter)"), this);
    GroupBox15->setObjectName(QStringLiteral("GroupBox15"));
    RadioButton13 = new QRadioButton(QStringLiteral("API v1.1"), GroupBox15);
    RadioButton13->setObjectName(QStringLiteral("RadioButton13"));
    RadioButton14 = new QRadioButton(QStringLiteral("API v2"), GroupBox15);
    RadioButton14->setObjectName(QStringLiteral("RadioButton14"));
    ApiV11Note = new QLabel(QStringLiteral("API v1.1 は画像を本文と 1 回の要求で送るので、"
                                           "画像の説明（代替テキスト）を付けられません。"
                                           "付けるには API v2 を選んでください。"),
                            GroupBox15);
    ApiV11Note->setObjectName(QStringLiteral("ApiV11Note"));
    ApiV11Note->setWordWrap(true);
    ApiV2Note = new QLabel(QStringLiteral("X は 2025 年に v1.1 の画像アップロードを終え、"
                                          "投稿を v2 で提供しているので、新しい設定は API v2 で始まります。"),
                           GroupBox15);
    ApiV2Note->setObjectName(QStringLiteral("ApiV2Note"));
    ApiV2Note->setWordWrap(true);
    // The group makes the two API buttons exclusive.
    auto* apiGroup = new QButtonGroup(this);
    apiGroup->addButton(RadioButton13);
    apiGroup->addButton(RadioButton14);
    AccountEditor = new TAccountEditor(FDestinations, this);
    RulesEditor = new TRulesEditor(this);

    auto* groupLayout = new QVBoxLayout(GroupBox15);
    groupLayout->addWidget(RadioButton13);
    groupLayout->addWidget(RadioButton14);
    groupLayout->addWidget(ApiV11Note);
    groupLayout->addWidget(ApiV2Note);

    auto* limit = new QHBoxLayout;
    limit->setSpacing(6);
    limit->addWidget(Label20);
    limit->addWidget(SpinEdit1);
    limit->addSpacing(16);
    limit->addWidget(Label21);
    limit->addStretch(1);
    auto* global = new QVBoxLayout(GlobalBox);
    global->addWidget(CheckBox15);
    global->addWidget(CheckBox16);
    global->addLayout(limit);

    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(AddAccountButton);
    listButtons->addWidget(RemoveAccountButton);
    listButtons->addStretch(1);
    listButtons->addWidget(ExampleButton);
    auto* left = new QVBoxLayout;
    left->addWidget(AccountList, 1);
    left->addLayout(listButtons);
    auto* right = new QVBoxLayout;
    right->addWidget(GroupBox15);
    right->addWidget(AccountEditor);
    right->addWidget(RulesEditor);
    right->addStretch(1);
    auto* accounts = new QHBoxLayout;
    accounts->addLayout(left, 1);
    accounts->addLayout(right, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GlobalBox);
    layout->addLayout(accounts, 1);

    // clicked fires only on user clicks. SpinEdit1's valueChanged also fires on setValue, which is
    // why Refresh blocks signals.
    connect(RadioButton13, &QRadioButton::clicked, this, &TPostingPage::RadioButton13Click);
    connect(RadioButton14, &QRadioButton::clicked, this, &TPostingPage::RadioButton14Click);
    connect(CheckBox15, &QCheckBox::clicked, this, &TPostingPage::CheckBox15Click);
    connect(CheckBox16, &QCheckBox::clicked, this, &TPostingPage::CheckBox16Click);
    connect(SpinEdit1, &QSpinBox::valueChanged, this, &TPostingPage::SpinEdit1Change);
    // FillList sets the current item itself and calls ChooseAccount where it is needed, so changes
    // made while FFilling is set are ignored.
    connect(AccountList, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) {
                if (!FFilling && item)
                    ChooseAccount(item->data(colName, NameRole).toString().toStdString());
            });
    // itemChanged also fires for the texts and check states UpdateRows sets; RowChanged returns
    // early while FFilling is set.
    connect(AccountList, &QTreeWidget::itemChanged, this, &TPostingPage::RowChanged);
    connect(RemoveAccountButton, &QPushButton::clicked, this, &TPostingPage::RemoveAccountClick);
    connect(ExampleButton, &QPushButton::clicked, this, &TPostingPage::ExampleClick);
    AccountEditor->SetChanged([this] { AccountChanged(); });

    RefreshAccounts();
}

void TPostingPage::Refresh() {
    // Keeps the setters below from running the click and change slots and writing the same values
    // back.
    const QSignalBlocker blockers[] = {
        QSignalBlocker(RadioButton13), QSignalBlocker(RadioButton14), QSignalBlocker(CheckBox15),
        QSignalBlocker(CheckBox16),    QSignalBlocker(SpinEdit1),
    };
    RadioButton13->setChecked(FSettings.TwitterApi == TTwitterApi::V11);
    RadioButton14->setChecked(FSettings.TwitterApi == TTwitterApi::V2);
    CheckBox15->setChecked(FSettings.SignificantOnly);
    CheckBox16->setChecked(FSettings.ReplyChain);
    SpinEdit1->setValue(FSettings.DailyLimit);
    Label21->setText(QStringLiteral("本日の投稿: %1 件").arg(PostedToday(FSettings, FClock())));
    // FillList may reset FChosen to the X row when the chosen account is gone, so the old name is
    // kept to detect that.
    const std::string chosen = FChosen;
    FillList();
    // A box being typed in keeps what it holds: the chosen account's
    // settings are shown anew only when another account is chosen.
    if (FChosen != chosen)
        ChooseAccount(FChosen);
    else
        RulesEditor->Refresh();
    // Without a FTodayCount hook the count shows as 0.
    RulesEditor->ShowTodayCount(FTodayCount ? FTodayCount(FChosen) : 0);
}

// Unlike Refresh, always reloads the chosen destination into the editors, even when the choice
// stayed the same.
void TPostingPage::RefreshAccounts() {
    Refresh();
    ChooseAccount(FChosen);
}

void TPostingPage::FillList() {
    FFilling = true;
    // The X row comes first and cannot be removed, so FChosen always has a row to fall back on.
    std::vector<std::string> names{XDestinationName};
    for (const TAccount& account : FDestinations.Accounts().Accounts)
        names.push_back(account.Name());
    // The rows are rebuilt only when the names or their order differ; otherwise only their texts
    // and checks are updated below, which keeps the current row.
    bool same = AccountList->topLevelItemCount() == static_cast<int>(names.size());
    for (int i = 0; same && i < AccountList->topLevelItemCount(); ++i)
        same = AccountList->topLevelItem(i)->data(colName, NameRole).toString().toStdString() ==
               names[i];
    if (!same) {
        AccountList->clear();
        for (const std::string& name : names) {
            auto* item = new QTreeWidgetItem(AccountList);
            item->setData(colName, NameRole, FromUtf8(name));
            item->setText(colName, FromUtf8(name));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        }
    }
    UpdateRows();
    // A chosen account that no longer exists falls back to the X row.
    if (AccountRow(FChosen) == nullptr)
        FChosen = XDestinationName;
    AccountList->setCurrentItem(AccountRow(FChosen));
    FFilling = false;
}

void TPostingPage::UpdateRows() {
    // Saves and restores FFilling because this runs both inside FillList, where it is already set,
    // and on its own.
    const bool filling = FFilling;
    FFilling = true;
    for (int i = 0; i < AccountList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = AccountList->topLevelItem(i);
        const std::string name = item->data(colName, NameRole).toString().toStdString();
        bool enabled = false;
        std::string words;
        TAccountRules rules;
        if (name == XDestinationName) {
            enabled = FSettings.TwitterEnabled;
            // For X, the account column shows the API in use.
            words = FSettings.TwitterApi == TTwitterApi::V2 ? "API v2" : "API v1.1";
            rules = FSettings.XRules;
        } else if (const TAccount* account = FDestinations.Accounts().Find(name)) {
            enabled = account->Enabled;
            words = AccountWords(*account);
            rules = account->Rules;
        }
        item->setText(colAccount, FromUtf8(words));
        item->setCheckState(colEnabled, enabled ? Qt::Checked : Qt::Unchecked);
        item->setText(colRules, FromUtf8(RulesSummary(rules)));
        // Rules that cannot be read get a tooltip with the reason instead of the summary.
        item->setToolTip(colRules, rules.Readable() ? item->text(colRules)
                                                    : FromUtf8(UnreadRulesReason(rules)));
    }
    FFilling = filling;
}

QTreeWidgetItem* TPostingPage::AccountRow(const std::string& name) const {
    for (int i = 0; i < AccountList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = AccountList->topLevelItem(i);
        if (item->data(colName, NameRole).toString().toStdString() == name)
            return item;
    }
    return nullptr;
}

void TPostingPage::ChooseAccount(const std::string& name) {
    // An unknown name changes nothing, FChosen included.
    if (AccountRow(name) == nullptr)
        return;
    FChosen = name;
    const bool x = name == XDestinationName;
    GroupBox15->setVisible(x);
    AccountEditor->setVisible(!x);
    // Delete is enabled only for a non-X account whose Number is above 1.
    RemoveAccountButton->setEnabled(!x && FDestinations.Accounts().Find(name) &&
                                    FDestinations.Accounts().Find(name)->Number > 1);
    if (!x)
        AccountEditor->ShowAccount(name);
    RulesEditor->setTitle(FromUtf8(name) + QStringLiteral(" が投稿する報"));
    // Both closures capture this name rather than FChosen, so they keep acting on the same
    // destination. The setter writes X's rules directly, or copies the account set, replaces the
    // rules and stores the copy. A vanished account leaves the set unchanged and skips
    // AccountChanged.
    RulesEditor->Bind(
        [this, name] {
            if (name == XDestinationName)
                return FSettings.XRules;
            const TAccount* account = FDestinations.Accounts().Find(name);
            return account ? account->Rules : TAccountRules{};
        },
        [this, name](const TAccountRules& rules) {
            if (name == XDestinationName) {
                FSettings.XRules = rules;
            } else {
                TDestinationAccounts accounts = FDestinations.Accounts();
                TAccount* account = accounts.Find(name);
                if (account == nullptr)
                    return;
                account->Rules = rules;
                FDestinations.SetAccounts(accounts);
            }
            AccountChanged();
        });
    RulesEditor->ShowTodayCount(FTodayCount ? FTodayCount(name) : 0);
    // The row is selected with FFilling set, so currentItemChanged does not call ChooseAccount
    // again.
    if (QTreeWidgetItem* row = AccountRow(name); row && AccountList->currentItem() != row) {
        const bool filling = FFilling;
        FFilling = true;
        AccountList->setCurrentItem(row);
        FFilling = filling;
    }
}

void TPostingPage::RowChanged(QTreeWidgetItem* item) {
    if (FFilling || item == nullptr)
        return;
    const std::string name = item->data(colName, NameRole).toString().toStdString();
    // An unchanged state returns early, so an itemChanged caused by other edits does not save.
    const bool enabled = item->checkState(colEnabled) == Qt::Checked;
    if (name == XDestinationName) {
        if (FSettings.TwitterEnabled == enabled)
            return;
        FSettings.TwitterEnabled = enabled;
    } else {
        TDestinationAccounts accounts = FDestinations.Accounts();
        TAccount* account = accounts.Find(name);
        if (account == nullptr || account->Enabled == enabled)
            return;
        account->Enabled = enabled;
        FDestinations.SetAccounts(accounts);
        // Keeps the account editor's view of the chosen account in step with the list's check box.
        if (name == FChosen)
            AccountEditor->Refresh();
    }
    AccountChanged();
}

// Redraws every row, then calls the owner's hook; in the options window that hook saves the
// settings and updates the intake and connections.
void TPostingPage::AccountChanged() {
    UpdateRows();
    if (FChanged)
        FChanged();
}

void TPostingPage::AddAccount(const std::string& service) {
    TDestinationAccounts accounts = FDestinations.Accounts();
    // FChosen is set before FillList, so the rebuilt list selects the new row. ChooseAccount then
    // binds the editors to it.
    const std::string name = accounts.Add(service).Name();
    FDestinations.SetAccounts(accounts);
    FChosen = name;
    FillList();
    ChooseAccount(name);
    if (FChanged)
        FChanged();
}

void TPostingPage::RemoveAccountClick() {
    TDestinationAccounts accounts = FDestinations.Accounts();
    // When Remove fails, for example with the X row chosen, nothing changes and no hook runs.
    if (!accounts.Remove(FChosen))
        return;
    FDestinations.SetAccounts(accounts);
    FChosen = XDestinationName;
    FillList();
    ChooseAccount(FChosen);
    if (FChanged)
        FChanged();
}

std::vector<TExampleAccount> TPostingPage::ExampleAccounts() const {
    // Lists X first and then the accounts, in the same order as the list.
    std::vector<TExampleAccount> accounts{{XDestinationName, FSettings.XRules}};
    for (const TAccount& account : FDestinations.Accounts().Accounts)
        accounts.push_back({account.Name(), account.Rules});
    return accounts;
}

void TPostingPage::ExampleClick() {
    // Without an example hook the button does nothing.
    if (!FExample)
        return;
    const std::vector<TExampleAccount> accounts = ExampleAccounts();
    std::vector<std::string> names;
    for (const TExampleAccount& account : accounts)
        names.push_back(account.Name);
    // The dialog runs modally on this page with the hook's result and the destination names.
    TRulesExampleDialog dialog(FExample(accounts), names, this);
    dialog.exec();
}

// Each show reads the settings again, so today's count and changes made elsewhere appear.
void TPostingPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Refresh();
}

void TPostingPage::RadioButton13Click() {
    FSettings.TwitterApi = TTwitterApi::V11;
    // The X row shows the API, so the rows are redrawn. FApiChanged, not FChanged, runs, so
    // nothing is saved here.
    UpdateRows();
    if (FApiChanged)
        FApiChanged();
}

void TPostingPage::RadioButton14Click() {
    FSettings.TwitterApi = TTwitterApi::V2;
    UpdateRows();
    if (FApiChanged)
        FApiChanged();
}

// These three only set the field; they run no hook, so the settings are saved by a later save,
// such as when the window is hidden.
void TPostingPage::CheckBox15Click(bool checked) {
    FSettings.SignificantOnly = checked;
}

void TPostingPage::CheckBox16Click(bool checked) {
    FSettings.ReplyChain = checked;
}

void TPostingPage::SpinEdit1Change(int value) {
    FSettings.DailyLimit = value;
}

} // namespace tobrel
