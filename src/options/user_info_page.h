#pragma once

// The "ユーザ情報" page: the access token and its secret, "設定" and "取得".
// Needs: the token pair the settings keep (the boxes show it and every edit
// goes back into it), the unlock password (the "Service" setting
// UnlockPassword), a callback that makes the "アプリ認証" page the active one,
// and the Twitter client once it exists (SetTwitterBot; null while there is
// none). The program calls Refresh after reading the settings and
// SetStartState once it knows whether the client started authorised.

#include <functional>
#include <string>

#include <QWidget>

#include "settings/options_settings.h"

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace tobrel {

class TTwitterBot;

class TUserInfoPage : public QWidget {
public:
    // Asks for the unlock password; returns the typed text, or an empty text
    // on Cancel. The default is the "Password" / "input password" dialog.
    using TAskPassword = std::function<std::string(QWidget* parent)>;

    TUserInfoPage(TTokenPair& tokens, std::string unlockPassword,
                  std::function<void()> showAuthorizationPage, QWidget* parent = nullptr);

    void SetTwitterBot(TTwitterBot* bot) { FTwitterBot = bot; }
    void SetAskPassword(TAskPassword askPassword) { FAskPassword = std::move(askPassword); }
    // Called after "設定" has handed the boxes to the client (to save them).
    void SetTokensStored(std::function<void()> tokensStored) {
        FTokensStored = std::move(tokensStored);
    }

    // Shows the token pair as the settings hold it now.
    void Refresh();
    // New tokens (Step 3 of the authorisation) into the pair and the boxes.
    void SetTokens(const std::string& accessToken, const std::string& accessTokenSecret);
    const std::string& AccessToken() const { return FTokens.AccessToken; }
    const std::string& AccessTokenSecret() const { return FTokens.AccessTokenSecret; }
    // Tokens at start: "取得" stays disabled for the run, as the steps do.
    void SetStartState(bool authorized);
    // Both boxes non-empty: the tokens the program starts authorised with.
    bool HasTokens() const;
    // True while the secret is shown in clear and both boxes are editable.
    bool Unlocked() const { return FUnlocked; }

    QGroupBox* UserInfoBox;
    QLineEdit* AccessTokenBox;
    QLineEdit* AccessTokenSecretBox;
    QPushButton* Button23;
    QPushButton* Button1;

    void AccessTokenSecretBoxMouseDown(Qt::KeyboardModifiers shift);
    void AccessTokenSecretBoxClick();
    void Button1Click();
    void Button23Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetUnlocked(bool unlocked);
    void AccessTokenBoxChange();
    void AccessTokenSecretBoxChange();

    TTokenPair& FTokens;
    std::string FUnlockPassword;
    std::function<void()> FShowAuthorizationPage;
    TAskPassword FAskPassword;
    std::function<void()> FTokensStored;
    TTwitterBot* FTwitterBot = nullptr;
    Qt::KeyboardModifiers FShift;
    bool FPressed = false;
    bool FUnlocked = false;
};

} // namespace tobrel
