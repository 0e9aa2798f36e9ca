#pragma once

// The "アプリ認証" page: the PIN authorisation in four steps and the box for
// posting a tweet by hand. Needs the Twitter client once it exists
// (SetTwitterBot; null while there is none) and a callback that receives the
// access token and its secret after a successful Step 3 (the program puts
// them into the "ユーザ情報" page's boxes). After the window's creation the
// program calls SetStartState with whether the client started authorised,
// hands the client's open-URL callback to OpenUrl and gives the page a way to
// the log page (SetOutputMemo).

#include <functional>
#include <string>

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tobrel {

class TTwitterBot;
class TUrlDialog;

class TAuthorizationPage : public QWidget {
public:
    using TTokensReceived =
        std::function<void(const std::string& accessToken, const std::string& accessTokenSecret)>;

    // Opens an address in a browser; false when none could be opened.
    using TOpenUrl = std::function<bool(const std::string& url)>;
    using TOutputMemo = std::function<void(const std::string& text)>;

    explicit TAuthorizationPage(TTokensReceived tokensReceived, QWidget* parent = nullptr);

    void SetTwitterBot(TTwitterBot* bot) { FTwitterBot = bot; }
    // A time-stamped line on the log page.
    void SetOutputMemo(TOutputMemo outputMemo) { FOutputMemo = std::move(outputMemo); }
    // Where "投稿" sends the text when set (X included when withX, that is
    // when the client is authorised); otherwise the client alone posts it.
    using TManualPost = std::function<void(const std::string& text, bool withX)>;
    void SetManualPost(TManualPost manualPost) { FManualPost = std::move(manualPost); }
    // How addresses are opened; the default is the desktop's browser.
    void SetOpenUrl(TOpenUrl openUrl) { FOpenUrl = std::move(openUrl); }

    // The client's open-URL callback. When no browser opens, the address is
    // kept, and Step 2 shows it in a dialog once the client has reported.
    bool OpenUrl(const std::string& url);
    // That dialog while it is open; null otherwise.
    TUrlDialog* UrlDialog() const;
    // Tokens at start: every step stays disabled and "投稿" is enabled.
    // Without: Step 1 enabled, Steps 2 and 3 and "投稿" disabled.
    void SetStartState(bool authorized);

    // The tweet box's text with its line breaks as CR LF, as it is posted.
    std::string TweetText() const;
    int TwitCount() const { return FTwitCount; }

    QLabel* Label5;
    QLabel* Label4;
    QLabel* Label17;
    QPushButton* Button9;
    QLabel* Label8;
    QLabel* Label12;
    QPushButton* Button10;
    QLabel* Label9;
    QLabel* Label11;
    QLineEdit* Edit2;
    QLabel* Label18;
    QPushButton* Button11;
    QLabel* Label10;
    QPushButton* Button3;
    QPlainTextEdit* Memo2;
    QLabel* Label1;
    QPushButton* Button4;

    void Button9Click();
    void Button10Click();
    void Button11Click();
    void Button3Click();
    void Button4Click();
    void Memo2Change();

private:
    void ShowUnopenedUrl();

    TTokensReceived FTokensReceived;
    TTwitterBot* FTwitterBot = nullptr;
    TOutputMemo FOutputMemo;
    TManualPost FManualPost;
    TOpenUrl FOpenUrl;
    std::string FUnopenedUrl;
    QPointer<TUrlDialog> FUrlDialog;
    int FTwitCount = 0;
    bool FProgramEdit = false; // the text of Memo2 is being changed by the program
};

} // namespace tobrel
