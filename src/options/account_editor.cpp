#include "options/account_editor.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "services/services.h"
#include "settings/server_name.h"

namespace tobrel {

namespace {

QString FromUtf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string ToUtf8(const QLineEdit* box) {
    return box->text().trimmed().toStdString();
}

QString ObjectName(const std::string& key) {
    return QStringLiteral("Account") + FromUtf8(key);
}

} // namespace

TAccountEditor::TAccountEditor(TDestinationSet& destinations, QWidget* parent)
    : QWidget(parent), FDestinations(destinations) {
    setObjectName(QStringLiteral("AccountEditor"));
    Title = new QLabel(this);
    Title->setObjectName(QStringLiteral("AccountTitle"));
    QFont bold = Title->font();
    bold.setBold(true);
    Title->setFont(bold);
    Enabled = new QCheckBox(QStringLiteral("有効"), this);
    Enabled->setObjectName(QStringLiteral("AccountEnabled"));
    Host = new QLineEdit(this);
    Host->setObjectName(QStringLiteral("AccountHost"));
    HostReason = new QLabel(this);
    HostReason->setObjectName(QStringLiteral("AccountHostReason"));
    HostReason->setWordWrap(true);
    HostReason->hide(); // until a server is refused
    Test = new QPushButton(QStringLiteral("接続テスト"), this);
    Test->setObjectName(QStringLiteral("AccountTest"));
    Result = new QLabel(this);
    Result->setObjectName(QStringLiteral("AccountTestResult"));
    Result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Result->setWordWrap(true);

    FGrid = new QGridLayout(this);
    FGrid->setContentsMargins(0, 0, 0, 0);
    FGrid->setColumnStretch(1, 1);
    FGrid->addWidget(Title, 0, 0, 1, 2);
    FGrid->addWidget(Enabled, 1, 0, 1, 2);
    HostLabel = new QLabel(QStringLiteral("サーバー"), this);
    FGrid->addWidget(HostLabel, 2, 0);
    FGrid->addWidget(Host, 2, 1);
    FGrid->addWidget(HostReason, 3, 1);

    connect(Enabled, &QCheckBox::toggled, this, [this] { Store(); });
    connect(Host, &QLineEdit::editingFinished, this, [this] { ApplyHost(); });
    connect(Test, &QPushButton::clicked, this, &TAccountEditor::TestClick);
}

void TAccountEditor::Build(const TService& service) {
    for (QWidget* widget : FServiceWidgets)
        delete widget;
    FServiceWidgets.clear();
    FFields.clear();
    FReasons.clear();
    FService = service.Name;
    HostLabel->setVisible(service.HasHost);
    Host->setVisible(service.HasHost);
    // The grid's rows of the service's keys start below the server.
    int row = 4;
    const auto add = [this](QWidget* widget, int at, int column, int span = 1) {
        FGrid->addWidget(widget, at, column, 1, span);
        FServiceWidgets.push_back(widget);
    };
    for (const TAccountKey& key : service.Keys) {
        QWidget* field = nullptr;
        if (key.Kind == TAccountKeyKind::akSwitch) {
            auto* box = new QCheckBox(FromUtf8(key.Caption), this);
            box->setToolTip(FromUtf8(key.ToolTip));
            connect(box, &QCheckBox::toggled, this, [this] { Store(); });
            field = box;
            add(box, row++, 1);
        } else if (key.Kind == TAccountKeyKind::akChoice) {
            auto* box = new QComboBox(this);
            for (const TAccountChoice& choice : key.Choices)
                box->addItem(FromUtf8(choice.Caption), FromUtf8(choice.Value));
            connect(box, &QComboBox::currentIndexChanged, this, [this] { Store(); });
            field = box;
            add(new QLabel(FromUtf8(key.Caption), this), row, 0);
            add(box, row++, 1);
        } else {
            auto* box = new QLineEdit(this);
            if (key.Kind == TAccountKeyKind::akSecret) {
                box->setEchoMode(QLineEdit::Password);
                box->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
            }
            // A token, handle or password counts once its box is left (or on
            // Return or "接続テスト"), never half typed.
            connect(box, &QLineEdit::editingFinished, this, [this, box] { Store({box}); });
            field = box;
            add(new QLabel(FromUtf8(key.Caption), this), row, 0);
            add(box, row++, 1);
            if (key.Check) {
                auto* reason = new QLabel(this);
                reason->setObjectName(ObjectName(key.Key) + QStringLiteral("Reason"));
                reason->setWordWrap(true);
                reason->hide(); // until a value is refused
                FReasons[key.Key] = reason;
                add(reason, row++, 1);
            }
        }
        field->setObjectName(ObjectName(key.Key));
        FFields[key.Key] = field;
        if (!key.Note.empty()) {
            auto* note = new QLabel(FromUtf8(key.Note), this);
            note->setObjectName(ObjectName(key.Key) + QStringLiteral("Note"));
            note->setWordWrap(true);
            add(note, row++, 1);
        }
    }
    FGrid->removeWidget(Test);
    FGrid->removeWidget(Result);
    FGrid->addWidget(Test, row, 0);
    FGrid->addWidget(Result, row, 1);
}

void TAccountEditor::ShowAccount(const std::string& name) {
    const TAccount* account = FDestinations.Accounts().Find(name);
    const TService* service = account ? FindService(account->Service) : nullptr;
    if (service == nullptr)
        return;
    if (service->Name != FService)
        Build(*service);
    if (name != FName)
        Result->clear();
    FName = name;
    Refresh();
}

QWidget* TAccountEditor::Field(const std::string& key) const {
    const auto found = FFields.find(key);
    return found == FFields.end() ? nullptr : found->second;
}

void TAccountEditor::Refresh() {
    const TAccount* account = FDestinations.Accounts().Find(FName);
    const TService* service = account ? FindService(account->Service) : nullptr;
    if (service == nullptr)
        return;
    FRefreshing = true;
    Title->setText(FromUtf8(account->Name()));
    Enabled->setChecked(account->Enabled);
    Host->setText(FromUtf8(account->Host));
    HostReason->clear();
    HostReason->hide();
    for (const auto& [key, reason] : FReasons) {
        reason->clear();
        reason->hide();
    }
    for (const TAccountKey& key : service->Keys) {
        QWidget* field = Field(key.Key);
        const QString value = FromUtf8(account->Value(key.Key));
        if (auto* box = qobject_cast<QLineEdit*>(field))
            box->setText(value);
        else if (auto* choice = qobject_cast<QComboBox*>(field))
            choice->setCurrentIndex(std::max(0, choice->findData(value)));
        else if (auto* check = qobject_cast<QCheckBox*>(field))
            check->setChecked(value == QStringLiteral("1"));
    }
    FRefreshing = false;
}

void TAccountEditor::Store(std::initializer_list<const QLineEdit*> boxes) {
    if (FRefreshing)
        return;
    TDestinationAccounts accounts = FDestinations.Accounts();
    TAccount* account = accounts.Find(FName);
    if (account == nullptr)
        return;
    const TAccount before = *account;
    const TService* service = FindService(account->Service);
    account->Enabled = Enabled->isChecked();
    for (const auto& [key, field] : FFields) {
        if (auto* choice = qobject_cast<QComboBox*>(field))
            account->Values[key] = choice->currentData().toString().toStdString();
        else if (auto* check = qobject_cast<QCheckBox*>(field))
            account->Values[key] = check->isChecked() ? "1" : "0";
        else
            for (const QLineEdit* box : boxes)
                if (box == field && Accepted(service, key, ToUtf8(box)))
                    account->Values[key] = ToUtf8(box);
    }
    if (*account == before)
        return;
    FDestinations.SetAccounts(accounts);
    if (FChanged)
        FChanged();
}

bool TAccountEditor::Accepted(const TService* service, const std::string& key,
                              const std::string& value) {
    const auto reason = FReasons.find(key);
    if (service == nullptr || reason == FReasons.end())
        return true;
    for (const TAccountKey& entry : service->Keys) {
        if (entry.Key != key || !entry.Check)
            continue;
        const std::string refused = entry.Check(value);
        reason->second->setText(FromUtf8(refused));
        reason->second->setVisible(!refused.empty());
        return refused.empty();
    }
    return true;
}

bool TAccountEditor::ApplyHost() {
    const TServerName server = ReadServerName(Host->text().toStdString());
    if (!server.Ok) {
        HostReason->setText(FromUtf8(server.Reason));
        HostReason->show();
        return false;
    }
    HostReason->clear();
    HostReason->hide();
    Host->setText(FromUtf8(server.Host));
    TDestinationAccounts accounts = FDestinations.Accounts();
    TAccount* account = accounts.Find(FName);
    if (account == nullptr || account->Host == server.Host)
        return true;
    account->Host = server.Host;
    FDestinations.SetAccounts(accounts);
    if (FChanged)
        FChanged();
    return true;
}

void TAccountEditor::TestClick() {
    if (!Test->isEnabled())
        return; // a test of this account is running
    std::vector<const QLineEdit*> boxes;
    for (const auto& [key, field] : FFields)
        if (auto* box = qobject_cast<QLineEdit*>(field))
            boxes.push_back(box);
    // Every box of the account counts for its test.
    for (const QLineEdit* box : boxes)
        Store({box});
    const TAccount* account = FDestinations.Accounts().Find(FName);
    const TService* service = account ? FindService(account->Service) : nullptr;
    // A refused box is not tested with what the account held before it.
    const bool refused = std::any_of(FReasons.begin(), FReasons.end(),
                                     [](const auto& reason) { return !reason.second->isHidden(); });
    if (refused || (service != nullptr && service->HasHost && !ApplyHost())) {
        Result->clear();
        return;
    }
    const std::string name = FName;
    Test->setEnabled(false);
    Result->setText(QStringLiteral("…"));
    const TConnectionCheck check = FDestinations.CheckConnection(name);
    // The page may show another account by now.
    if (name == FName)
        Result->setText(FromUtf8(check.Text));
    Test->setEnabled(true);
}

} // namespace tobrel
