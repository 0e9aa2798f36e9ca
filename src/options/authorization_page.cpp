/*
 * Lays out the four authorisation steps and the hand-post box, and walks the Twitter client
 * through its OAuth steps one button at a time. Each step handler first returns when the client is
 * absent or at another OAuthStep, then disables its own button and enables a later step's.
 * OpenUrl, which the client calls during Step 2, only keeps an address it could not open, and
 * Button10Click shows that address afterwards in a URL dialog. "投稿" sends the text either to the
 * manual-post callback or to the client, and FProgramEdit keeps the counter from following the
 * program's own edits.
 */
#include "options/authorization_page.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include "bulletin/tweet_length.h"
#include "common/log_files.h"
#include "options/handler_guard.h"
#include "options/url_dialog.h"
#include "twitter/twitter_bot.h"

namespace tobrel {

namespace {

QLabel* MakeLabel(const char* name, const QString& caption, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// The grey notes under the steps, indented below their step.
QLabel* MakeNote(const char* name, const QString& caption, QWidget* parent) {
    QLabel* label = MakeLabel(name, caption, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0x70, 0x70, 0x70));
    label->setPalette(palette);
    label->setContentsMargins(16, 0, 0, 0);
    return label;
}

QPushButton* MakeButton(const char* name, const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumWidth(88);
    return button;
}

// The 140 shown is fixed; the count itself comes from TweetLength in Memo2Change.
QString CounterCaption(int n) {
    return QStringLiteral("文字数: %1 / 140").arg(n);
}

// fromEncoded takes the address as already percent-encoded bytes; the result is openUrl's report
// of whether a browser took it.
bool OpenInBrowser(const std::string& url) {
    return QDesktopServices::openUrl(QUrl::fromEncoded(QByteArray::fromStdString(url)));
}

// Written to the log page when "投稿" is pressed while the client is busy.
constexpr const char* BusyNotice =
    "投稿していません: ほかの通信 (起動時の接続確認など) が終わっていません。"
    "少し待ってから、もう一度「投稿」を押してください";

} // namespace

TAuthorizationPage::TAuthorizationPage(TTokensReceived tokensReceived, QWidget* parent)
    : QWidget(parent), FTokensReceived(std::move(tokensReceived)), FOpenUrl(OpenInBrowser) {
    setObjectName(QStringLiteral("TabSheet4"));

    Label5 = MakeLabel("Label5", QStringLiteral("以下のステップを順番に実行してください。"), this);
    Label4 = MakeLabel("Label4", QStringLiteral("Step 1: 連携アプリ認証を開始する"), this);
    Label17 = MakeNote("Label17", QStringLiteral("(Request Token を取得します)"), this);
    Button9 = MakeButton("Button9", QStringLiteral("実行"), this);
    Label8 = MakeLabel("Label8",
                       QStringLiteral("Step 2: PIN コードを取得するために Twitter にログインする"),
                       this);
    Label12 = MakeNote("Label12", QStringLiteral("(規定のブラウザが自動で開きます)"), this);
    Button10 = MakeButton("Button10", QStringLiteral("実行"), this);
    Label9 = MakeLabel("Label9", QStringLiteral("Step 3: PIN コードを入力する"), this);
    Label11 = MakeLabel("Label11", QStringLiteral("PIN:"), this);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setFixedWidth(160);
    Label11->setBuddy(Edit2);
    Label18 = MakeNote("Label18", QStringLiteral("(Access Token を取得します)"), this);
    Button11 = MakeButton("Button11", QStringLiteral("実行"), this);
    Label10 = MakeLabel("Label10",
                        QStringLiteral("Step 4: 連携アプリ認証が終了しました。投稿できます"), this);
    Button3 = MakeButton("Button3", QStringLiteral("投稿"), this);
    // Posting stays off until SetStartState or a successful Step 3 turns it on.
    Button3->setEnabled(false);
    Memo2 = new QPlainTextEdit(this);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo2->setTabChangesFocus(true);
    Label1 = MakeLabel("Label1", CounterCaption(0), this);
    Button4 = MakeButton("Button4", QStringLiteral("クリア"), this);

    // Each step: its caption and note on the left, its button on the right.
    auto* steps = new QGridLayout;
    steps->setColumnStretch(0, 1);
    steps->setHorizontalSpacing(12);
    steps->setVerticalSpacing(4);
    // Each step button spans its caption's row and its note's row, and empty rows of height 10
    // separate the steps: Step 1 uses rows 0 and 1, gap 2; Step 2 rows 3 and 4, gap 5; Step 3 rows
    // 6 to 8, with the PIN box on row 7 and its button spanning 7 and 8, gap 9; Step 4 row 10.
    int row = 0;
    steps->addWidget(Label4, row, 0);
    steps->addWidget(Button9, row, 1, 2, 1, Qt::AlignVCenter);
    steps->addWidget(Label17, ++row, 0);
    steps->setRowMinimumHeight(++row, 10);
    steps->addWidget(Label8, ++row, 0);
    steps->addWidget(Button10, row, 1, 2, 1, Qt::AlignVCenter);
    steps->addWidget(Label12, ++row, 0);
    steps->setRowMinimumHeight(++row, 10);
    steps->addWidget(Label9, ++row, 0);
    auto* pin = new QHBoxLayout;
    pin->setContentsMargins(16, 0, 0, 0);
    pin->setSpacing(6);
    pin->addWidget(Label11);
    pin->addWidget(Edit2);
    pin->addStretch(1);
    steps->addLayout(pin, ++row, 0);
    steps->addWidget(Button11, row, 1, 2, 1, Qt::AlignVCenter);
    steps->addWidget(Label18, ++row, 0);
    steps->setRowMinimumHeight(++row, 10);
    steps->addWidget(Label10, ++row, 0);
    steps->addWidget(Button3, row, 1);

    auto* counter = new QHBoxLayout;
    counter->addWidget(Label1);
    counter->addStretch(1);
    counter->addWidget(Button4);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label5);
    layout->addSpacing(8);
    layout->addLayout(steps);
    // The tweet box takes all the spare height.
    layout->addWidget(Memo2, 1);
    layout->addLayout(counter);

    connect(Button9, &QPushButton::clicked, this, &TAuthorizationPage::Button9Click);
    connect(Button10, &QPushButton::clicked, this, &TAuthorizationPage::Button10Click);
    connect(Button11, &QPushButton::clicked, this, &TAuthorizationPage::Button11Click);
    connect(Button3, &QPushButton::clicked, this, &TAuthorizationPage::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TAuthorizationPage::Button4Click);
    connect(Memo2, &QPlainTextEdit::textChanged, this, &TAuthorizationPage::Memo2Change);
}

// Steps 2 and 3 are disabled either way; they open only as Steps 1 and 2 succeed.
void TAuthorizationPage::SetStartState(bool authorized) {
    Button9->setEnabled(!authorized);
    Button10->setEnabled(false);
    Button11->setEnabled(false);
    Button3->setEnabled(authorized);
}

std::string TAuthorizationPage::TweetText() const {
    // The raw text keeps every character as typed (a no-break space stays
    // one); its paragraph and line separators are the memo's line breaks.
    QString text = Memo2->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return text.toStdString();
}

// Acts only at osStart. The button is off while the request runs and comes back on for a retry if
// no request token arrived; on success Step 2 opens and Step 1 stays off.
void TAuthorizationPage::Button9Click() {
    RunLogged("TOptionsForm.Button9Click", [this] {
        if (!FTwitterBot || FTwitterBot->OAuthStep() != osStart)
            return;
        Button9->setEnabled(false);
        FTwitterBot->GetRequestToken();
        if (FTwitterBot->OAuthStep() == osRequestTokenReceived)
            Button10->setEnabled(true);
        else
            Button9->setEnabled(true);
    });
}

void TAuthorizationPage::Button10Click() {
    RunLogged("TOptionsForm.Button10Click", [this] {
        if (!FTwitterBot || FTwitterBot->OAuthStep() != osRequestTokenReceived)
            return;
        Button10->setEnabled(false);
        // Cleared first, so the dialog can only show an address the client failed to open during
        // this request.
        FUnopenedUrl.clear();
        FTwitterBot->RequestVerifier();
        // Step 3 opens once the request returns, whatever it reported; Button11Click itself checks
        // for osRequestVerifier.
        Button11->setEnabled(true);
        ShowUnopenedUrl();
    });
}

// A false result from the opener, or no opener at all, keeps the address for ShowUnopenedUrl; a
// later failure replaces an earlier one.
bool TAuthorizationPage::OpenUrl(const std::string& url) {
    if (FOpenUrl && FOpenUrl(url))
        return true;
    FUnopenedUrl = url;
    return false;
}

TUrlDialog* TAuthorizationPage::UrlDialog() const {
    // The QPointer yields null once the dialog object has been destroyed.
    return FUrlDialog.data();
}

void TAuthorizationPage::ShowUnopenedUrl() {
    if (FUnopenedUrl.empty())
        return;
    // Any earlier dialog is closed so that the newest address is the one on screen.
    if (FUrlDialog)
        FUrlDialog->close();
    FUrlDialog = new TUrlDialog(
        QStringLiteral("ブラウザを開けませんでした。次のアドレスをコピーしてブラウザで開き、"
                       "表示された PIN コードを Step 3 に入力してください。"),
        FUnopenedUrl, this);
    // Cleared so the same address is shown only once.
    FUnopenedUrl.clear();
    FUrlDialog->show();
}

void TAuthorizationPage::Button11Click() {
    RunLogged("TOptionsForm.Button11Click", [this] {
        // Needs osRequestVerifier and a typed PIN; with an empty PIN nothing happens.
        if (!FTwitterBot || FTwitterBot->OAuthStep() != osRequestVerifier ||
            Edit2->text().isEmpty())
            return;
        Button11->setEnabled(false);
        FTwitterBot->GetAccessToken(Edit2->text().toStdString());
        const std::string token = FTwitterBot->AccessToken();
        const std::string secret = FTwitterBot->AccessTokenSecret();
        // The tokens are handed on and posting opens only when both the token and its secret came
        // back non-empty.
        if (!token.empty() && !secret.empty()) {
            if (FTokensReceived)
                FTokensReceived(token, secret);
            Button3->setEnabled(true);
        }
    });
}

void TAuthorizationPage::Button3Click() {
    RunLogged("TOptionsForm.Button3Click", [this] {
        // withX means the client is authorised; without it the text can still go to the
        // manual-post callback, and with neither nothing happens.
        const bool withX = FTwitterBot && FTwitterBot->OAuthStep() == osAuthorized;
        if (!withX && !FManualPost)
            return;
        // Checked only when the client takes part in the post.
        if (withX && FTwitterBot->Busy()) {
            // The client would refuse the post, and while the start-up check
            // runs its report would not reach the log page: the user is told
            // here. The text stays in the box.
            if (FOutputMemo)
                FOutputMemo(BusyNotice);
            WriteErrorLog("TOptionsForm.Button3Click",
                          "the client was busy with another request; nothing was posted");
            return;
        }
        const std::string text = TweetText();
        // With a manual-post callback set, the client is not called here at all, even when it is
        // authorised.
        if (FManualPost) {
            FManualPost(text, withX);
            return;
        }
        // Length by TweetLength: 139 goes through PostTweet, and 140 or more through PostTweetBig.
        if (TweetLength(text) < 140)
            FTwitterBot->PostTweet(text);
        else
            FTwitterBot->PostTweetBig(text);
    });
}

void TAuthorizationPage::Button4Click() {
    RunShown(this, [this] {
        // Not the user's edit: the counter keeps its value until the next keystroke.
        const QScopedValueRollback<bool> programEdit(FProgramEdit, true);
        Memo2->clear();
    });
}

void TAuthorizationPage::Memo2Change() {
    RunLogged("TOptionsForm.Memo2Change", [this] {
        // Every change but the program's own is the user's, undo and paste included.
        if (FProgramEdit)
            return;
        // Counts the text as it is posted, with its line breaks as CR LF, and keeps the count for
        // TwitCount.
        FTwitCount = TweetLength(TweetText());
        Label1->setText(CounterCaption(FTwitCount));
    });
}

} // namespace tobrel
