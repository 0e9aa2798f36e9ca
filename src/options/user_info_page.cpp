#include "options/user_info_page.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "options/handler_guard.h"
#include "twitter/twitter_bot.h"

namespace tobrel {

namespace {

QString FromUtf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string AskPasswordDialog(QWidget* parent) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, QStringLiteral("Password"), QStringLiteral("input password"),
                              QLineEdit::Normal, QString(), &ok);
    return ok ? text.toStdString() : std::string();
}

} // namespace

TUserInfoPage::TUserInfoPage(TTokenPair& tokens, std::string unlockPassword,
                             std::function<void()> showAuthorizationPage, QWidget* parent)
    : QWidget(parent), FTokens(tokens), FUnlockPassword(std::move(unlockPassword)),
      FShowAuthorizationPage(std::move(showAuthorizationPage)), FAskPassword(AskPasswordDialog) {
    setObjectName(QStringLiteral("TabSheet1"));

    UserInfoBox = new QGroupBox(QStringLiteral("ユーザ情報"), this);
    UserInfoBox->setObjectName(QStringLiteral("UserInfoBox"));

    AccessTokenBox = new QLineEdit(UserInfoBox);
    AccessTokenBox->setObjectName(QStringLiteral("AccessTokenBox"));
    AccessTokenBox->setReadOnly(true);

    AccessTokenSecretBox = new QLineEdit(UserInfoBox);
    AccessTokenSecretBox->setObjectName(QStringLiteral("AccessTokenSecretBox"));
    AccessTokenSecretBox->setReadOnly(true);
    AccessTokenSecretBox->setEchoMode(QLineEdit::Password);
    // Mask with "*" whatever the style's own password character is.
    AccessTokenSecretBox->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    AccessTokenSecretBox->installEventFilter(this);

    auto* tokenLabel = new QLabel(QStringLiteral("AccessToken"), UserInfoBox);
    tokenLabel->setBuddy(AccessTokenBox);
    auto* secretLabel = new QLabel(QStringLiteral("AccessTokenSecret"), UserInfoBox);
    secretLabel->setBuddy(AccessTokenSecretBox);

    Button23 = new QPushButton(QStringLiteral("設定"), UserInfoBox);
    Button23->setObjectName(QStringLiteral("Button23"));
    Button1 = new QPushButton(QStringLiteral("取得"), UserInfoBox);
    Button1->setObjectName(QStringLiteral("Button1"));
    for (QPushButton* button : {Button23, Button1})
        button->setMinimumWidth(88);

    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    grid->setHorizontalSpacing(12);
    grid->addWidget(tokenLabel, 0, 0);
    grid->addWidget(AccessTokenBox, 0, 1);
    grid->addWidget(secretLabel, 1, 0);
    grid->addWidget(AccessTokenSecretBox, 1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button23);
    buttons->addWidget(Button1);

    auto* boxLayout = new QVBoxLayout(UserInfoBox);
    boxLayout->addLayout(grid);
    boxLayout->addSpacing(4);
    boxLayout->addLayout(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(UserInfoBox);
    layout->addStretch(1);

    connect(Button1, &QPushButton::clicked, this, &TUserInfoPage::Button1Click);
    connect(Button23, &QPushButton::clicked, this, &TUserInfoPage::Button23Click);
    connect(AccessTokenBox, &QLineEdit::textChanged, this, &TUserInfoPage::AccessTokenBoxChange);
    connect(AccessTokenSecretBox, &QLineEdit::textChanged, this,
            &TUserInfoPage::AccessTokenSecretBoxChange);
    Refresh();
}

void TUserInfoPage::Refresh() {
    AccessTokenBox->setText(FromUtf8(FTokens.AccessToken));
    AccessTokenSecretBox->setText(FromUtf8(FTokens.AccessTokenSecret));
}

void TUserInfoPage::SetTokens(const std::string& accessToken,
                              const std::string& accessTokenSecret) {
    FTokens.AccessToken = accessToken;
    FTokens.AccessTokenSecret = accessTokenSecret;
    Refresh();
}

void TUserInfoPage::SetStartState(bool authorized) {
    Button1->setEnabled(!authorized);
}

bool TUserInfoPage::HasTokens() const {
    return FTokens.Complete();
}

void TUserInfoPage::AccessTokenBoxChange() {
    FTokens.AccessToken = AccessTokenBox->text().toStdString();
}

void TUserInfoPage::AccessTokenSecretBoxChange() {
    FTokens.AccessTokenSecret = AccessTokenSecretBox->text().toStdString();
}

bool TUserInfoPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == AccessTokenSecretBox) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            FPressed = mouse->button() == Qt::LeftButton;
            AccessTokenSecretBoxMouseDown(mouse->modifiers());
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const bool click = FPressed && mouse->button() == Qt::LeftButton &&
                               AccessTokenSecretBox->rect().contains(mouse->position().toPoint());
            FPressed = false;
            if (click)
                AccessTokenSecretBoxClick();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TUserInfoPage::AccessTokenSecretBoxMouseDown(Qt::KeyboardModifiers shift) {
    FShift = shift;
}

void TUserInfoPage::AccessTokenSecretBoxClick() {
    RunShown(this, [this] {
        if (!FShift.testFlag(Qt::ControlModifier))
            return;
        const std::string typed = FAskPassword ? FAskPassword(this) : std::string();
        if (typed.empty() || typed != FUnlockPassword)
            return;
        SetUnlocked(!FUnlocked);
    });
}

void TUserInfoPage::SetUnlocked(bool unlocked) {
    FUnlocked = unlocked;
    AccessTokenSecretBox->setEchoMode(unlocked ? QLineEdit::Normal : QLineEdit::Password);
    AccessTokenSecretBox->setReadOnly(!unlocked);
    AccessTokenBox->setReadOnly(!unlocked);
}

void TUserInfoPage::Button1Click() {
    RunShown(this, [this] {
        if (FShowAuthorizationPage)
            FShowAuthorizationPage();
    });
}

void TUserInfoPage::Button23Click() {
    RunShown(this, [this] {
        if (FTwitterBot)
            FTwitterBot->SetAccessToken(FTokens.AccessToken, FTokens.AccessTokenSecret);
        if (FTokensStored)
            FTokensStored();
    });
}

} // namespace tobrel
