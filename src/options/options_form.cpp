#include "options/options_form.h"

#include <QGuiApplication>
#include <QHideEvent>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "feed/sample_sequence.h"
#include "options/authorization_page.h"
#include "options/conditions_page.h"
#include "options/configuration_requests.h"
#include "options/display_form.h"
#include "options/feed_control.h"
#include "options/feed_page.h"
#include "options/feed_runner.h"
#include "options/log_page.h"
#include "options/page_scrolling.h"
#include "options/posting_page.h"
#include "options/quake_info_page.h"
#include "options/template_pages.h"
#include "options/user_info_page.h"
#include "options/window_placement.h"
#include "services/destination_set.h"
#include "settings/ini_file.h"
#include "twitter/twitter_bot.h"

namespace tobrel {

TOptionsForm::TOptionsForm(TIniFile* iniFile, TClock clock, QWidget* parent)
    // A fixed-size dialog frame: a title and a close button, nothing to
    // minimize or maximize.
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("OptionsForm"));
    setWindowTitle(QStringLiteral("Tobrel"));

    TOptionsCore::THooks hooks;
    hooks.OutputMemo = [this](const std::string& text) { OutputMemo(text); };
    hooks.AppendLine = [this](const std::string& text) { TabSheet3->AppendLine(text); };
    hooks.MessageCallBack = [this](const std::string& text1, const std::string& text2) {
        MessageCallBack(text1, text2);
    };
    hooks.Refreshed = [this] { TabSheet7->Refresh(); };
    hooks.Storing = [this] {
        // A place the window was only moved to so that it fits the screen is
        // not the user's: the settings keep theirs.
        if (!FPlacedAt || pos() != *FPlacedAt)
            FCore->Window() = {x(), y()};
    };
    hooks.IntakeChecked = [this](bool further, bool xAuthorized) {
        IntakeChecked(further, xAuthorized);
    };
    hooks.OpenUrl = [this](const std::string& url) { return TabSheet4->OpenUrl(url); };
    FCore = std::make_unique<TOptionsCore>(iniFile, std::move(clock), std::move(hooks), this);
    TOptionsCore& core = *FCore;
    Timer1 = core.Timer1;
    PostTimer = core.PostTimer;
    WarmTimer = core.WarmTimer;
    FeedRunner = core.FeedRunner;

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = new TUserInfoPage(core.Tokens(), core.Service().UnlockPassword,
                                  [this] { PageControl1->setCurrentWidget(TabSheet4); });
    TabSheet2 = new TEewTemplatePage(core.Options(), core.CountBase(), core.Composer());
    TabSheet6 = new TConditionsPage(core.Conditions(), core.Options());
    TabSheet5 = new TKmmTemplatePage(core.Options(), core.CountBaseKMM(), core.Composer());
    TabSheet9 = new TQuakeInfoPage(core.Options(), core.CountBaseQuakeInfo(),
                                   core.CountBaseTsunamiInfo(), core.Composer());
    TabSheet4 = new TAuthorizationPage(
        [this](const std::string& token, const std::string& secret) {
            TokensReceived(token, secret);
        });
    TabSheet7 = new TPostingPage(core.Posting(), core.Destinations(), core.Clock());
    TabSheet7->SetExample([this](const std::vector<TExampleAccount>& accounts) {
        return RulesExample(SampleSequenceLines(), FCore->Options(), FCore->Conditions(),
                            accounts, FCore->JapanClock());
    });
    TabSheet7->SetTodayCount(
        [this](const std::string& name) { return FCore->PostingPolicy().TodayCountOn(name); });
    TabSheet3 = new TLogPage(core.Clock());
    TabSheet8 = MakeFeedPage(*FeedRunner, [this](bool runFeed) {
        FCore->FeedSection().RunFeed = runFeed;
        SaveSettings();
    });
    PageControl1->addTab(TabSheet1, QStringLiteral("ユーザ情報"));
    PageControl1->addTab(TabSheet2, QStringLiteral("EEW"));
    PageControl1->addTab(TabSheet6, QStringLiteral("送信条件"));
    PageControl1->addTab(TabSheet5, QStringLiteral("強震モニタ"));
    PageControl1->addTab(TabSheet9, QStringLiteral("地震情報"));
    PageControl1->addTab(TabSheet4, QStringLiteral("アプリ認証"));
    PageControl1->addTab(TabSheet7, QStringLiteral("投稿設定"));
    PageControl1->addTab(TabSheet8, QStringLiteral("受信"));
    PageControl1->addTab(TabSheet3, QStringLiteral("ログ"));
    // Every page above scrolls, so the window fits a small screen.
    MakePagesScrollable(PageControl1);
    PageControl1->setMinimumWidth(560);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(PageControl1);
    // The size is fixed each time the window is shown (FitOnScreen).
    setFixedSize(sizeHint());

    ConfigurationRequests = new TConfigurationRequests(*TabSheet3, this);
    // An account switched on or off on the 投稿設定 page counts at once.
    TabSheet7->SetChanged([this] {
        SaveSettings();
        FCore->UpdateIntake();
        FCore->WarmAll();
    });
    TabSheet7->SetApiChanged([this] { FCore->WarmAll(); });

    // Settings are saved when they change, not only at exit: new tokens, a
    // template edit, and (hideEvent) the window hidden after any change.
    TabSheet1->SetTokensStored([this] { FCore->TokensStored(); });
    TabSheet2->SetTemplateChanged([this] { SaveSettings(); });
    TabSheet5->SetTemplateChanged([this] { SaveSettings(); });
    TabSheet9->SetTemplateChanged([this] { SaveSettings(); });
    TabSheet4->SetOutputMemo([this](const std::string& text) { OutputMemo(text); });

    FormCreate();
}

TOptionsForm::~TOptionsForm() {
    FormDestroy();
    // The pages refer to the core's objects, so they go before those do
    // (QWidget would delete them only after the members are gone).
    delete ConfigurationRequests;
    delete PageControl1;
    FCore.reset();
}

void TOptionsForm::FormCreate() {
    TabSheet3->SetSSLFirstCheck(false);

    ReadIni();
    TabSheet2->Refresh();
    TabSheet5->Refresh();
    TabSheet9->Refresh();
    TabSheet6->Refresh();
    TabSheet7->RefreshAccounts();

    // The intake queue is a member, empty from the start.
    CreateTwitterBot();

    TabSheet2->CountTweetChar();
    TabSheet5->CountTweetChar2();
    TabSheet9->CountTweetChar();
    PageControl1->setCurrentIndex(0);
    ConfigurationRequests->Start();
    StartFeed(*TabSheet8, *FeedRunner, FCore->FeedSection().RunFeed);
    FCore->StartState("desktop");
    FCore->StartConnections();
}

void TOptionsForm::CreateTwitterBot() {
    FCore->CreateTwitterBot();
    TTwitterBot* bot = FCore->TwitterBot();
    if (!bot)
        return;
    TabSheet1->SetTwitterBot(bot);
    TabSheet4->SetTwitterBot(bot);
    ConfigurationRequests->SetTwitterBot(bot);
    TabSheet1->SetStartState(TabSheet1->HasTokens());
    TabSheet4->SetStartState(TabSheet1->HasTokens());
    TabSheet4->SetManualPost(
        [this](const std::string& text, bool withX) { FCore->ManualPost(text, withX); });
    FCore->UpdateIntake();
}

void TOptionsForm::FormDestroy() {
    TabSheet1->SetTwitterBot(nullptr);
    TabSheet4->SetTwitterBot(nullptr);
    ConfigurationRequests->SetTwitterBot(nullptr);
    FCore->Finish();
}

void TOptionsForm::ReadIni() {
    FCore->ReadSettings();
    if (!FCore->IniFile())
        return;
    move(FCore->Window().Left, FCore->Window().Top);
    TabSheet1->Refresh();
}

void TOptionsForm::SaveSettings() {
    FCore->SaveSettings();
}

void TOptionsForm::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!FCore->IniFile())
        return;
    FCore->WriteIni();
    if (FCore->IniFile()->Modified())
        SaveSettings();
}

void TOptionsForm::ShowOptions() {
    if (!isVisible())
        FitOnScreen();
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    // The frame's real size is known once the window is shown.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            FitOnScreen();
    });
}

void TOptionsForm::FitOnScreen() {
    // The screen the window opens on; a place off every screen (another
    // monitor layout, a damaged settings file) takes the primary one.
    const QScreen* screen = QGuiApplication::screenAt(pos() + QPoint(20, 20));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Before the window was ever shown its frame is a guess: a title bar and
    // thin borders.
    QMargins frame(4, 36, 4, 4);
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    if (outer != inner)
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    const TWindowPlacement placed =
        PlaceWindow(screen->availableGeometry(), pos(), sizeHint(), minimumSizeHint(), frame);
    if (placed.Size != size())
        setFixedSize(placed.Size);
    if (placed.Position != pos())
        move(placed.Position);
    FPlacedAt = pos();
}

void TOptionsForm::SetDisplayForm(TDisplayForm* displayForm) {
    if (displayForm)
        FCore->Composer().SetExampleDisplay(
            [displayForm](const std::string& text) { displayForm->ShowModalText(text); });
    else
        FCore->Composer().SetExampleDisplay({});
}

TSiblingLinkTarget TOptionsForm::LinkTarget() {
    TSiblingLinkTarget target = FCore->LinkTarget();
    target.ShowOptions = [this] { ShowOptions(); };
    return target;
}

void TOptionsForm::OutputMemo(const std::string& text) {
    TabSheet3->OutputMemo(text);
}

void TOptionsForm::MessageCallBack(const std::string& text1, const std::string& text2) {
    TabSheet3->MessageCallBack(text1, text2);
}

void TOptionsForm::IntakeChecked(bool further, bool xAuthorized) {
    // "投稿" serves the further destinations even before X is authorised.
    if (further || !xAuthorized)
        TabSheet4->Button3->setEnabled(further || xAuthorized);
}

void TOptionsForm::TokensReceived(const std::string& accessToken,
                                  const std::string& accessTokenSecret) {
    TabSheet1->SetTokens(accessToken, accessTokenSecret);
    FCore->TokensStored();
}

} // namespace tobrel
