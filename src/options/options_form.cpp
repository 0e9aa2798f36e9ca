#include "options/options_form.h"

#include <algorithm>
#include <exception>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHideEvent>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "bulletin/tweet_length.h"
#include "common/log_files.h"
#include "common/program_folder.h"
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
#include "posting/account_place.h"
#include "posting/connection_warmer.h"
#include "feed/sample_sequence.h"
#include "settings/account_sections.h"
#include "posting/destination_set.h"
#include "posting/policy_memory.h"
#include "posting/post_at_once.h"
#include "settings/ini_file.h"
#include "twitter/twitter_bot.h"

namespace tobrel {

namespace {

constexpr const char* UserAgent = "Tobrel for Senvik v1.0";
// How long a post under way may still take when the program ends.
constexpr std::chrono::seconds ExitGrace{3};

} // namespace

TOptionsForm::TOptionsForm(TIniFile* iniFile, TClock clock, QWidget* parent)
    // A fixed-size dialog frame: a title and a close button, nothing to
    // minimize or maximize.
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      FIniFile(iniFile),
      FClock(std::move(clock)), FComposer(FOptions, FConditions),
      FPostingPolicy(FPosting, FClock), FDispatcher(FPostingPolicy) {
    setObjectName(QStringLiteral("OptionsForm"));
    setWindowTitle(QStringLiteral("Tobrel"));

    // The service settings are needed by the pages themselves (the unlock
    // password), so they are read before the pages exist.
    FService = ReadServiceSettings(FIniFile);
    FDestinations = std::make_unique<TDestinationSet>(
        [this](const std::string& text1, const std::string& text2) {
            MessageCallBack(text1, text2);
        },
        TDestinationLink{FService.CAFile});
    FDestinations->SetPump([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });

    // The length tables are built before the editor pages that show them.
    FCountBaseList = MakeCountBase();
    FCountBaseKMMList = MakeCountBaseKMM();
    FCountBaseQuakeInfoList = MakeCountBaseQuakeInfo();
    FCountBaseTsunamiInfoList = MakeCountBaseTsunamiInfo();

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = new TUserInfoPage(FTokens, FService.UnlockPassword,
                                  [this] { PageControl1->setCurrentWidget(TabSheet4); });
    TabSheet2 = new TEewTemplatePage(FOptions, FCountBaseList, FComposer);
    TabSheet6 = new TConditionsPage(FConditions, FOptions);
    TabSheet5 = new TKmmTemplatePage(FOptions, FCountBaseKMMList, FComposer);
    TabSheet9 =
        new TQuakeInfoPage(FOptions, FCountBaseQuakeInfoList, FCountBaseTsunamiInfoList, FComposer);
    TabSheet4 = new TAuthorizationPage(
        [this](const std::string& token, const std::string& secret) {
            TokensReceived(token, secret);
        });
    TabSheet7 = new TPostingPage(FPosting, *FDestinations, FClock);
    TabSheet7->SetExample([this](const std::vector<TExampleAccount>& accounts) {
        return RulesExample(SampleSequenceLines(), FOptions, FConditions, accounts, FJapanClock);
    });
    TabSheet7->SetTodayCount(
        [this](const std::string& name) { return FPostingPolicy.TodayCountOn(name); });
    TabSheet3 = new TLogPage(FClock);
    FeedRunner = MakeFeedRunner([this](const std::string& text) { OutputMemo(text); }, this);
    TabSheet8 = MakeFeedPage(*FeedRunner, [this](bool runFeed) {
        FFeedSection.RunFeed = runFeed;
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

    // The intake timer ticks only while entries wait: the first line after a
    // quiet spell at the next turn of the event loop, later ones at the pace.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, &TOptionsForm::Timer1Timer);
    FQueue.SetOnPush([this] {
        // The destinations without a live connection start connecting while
        // the lines are read and composed.
        if (FWarmer && FIntakeOn)
            FWarmer->WarmCold();
        ScheduleIntake();
    });
    // Until a destination serves the intake, lines are dropped as they come.
    FQueue.SetServed(false);
    FQueue.SetDroppedReport([this](std::size_t count) {
        MessageCallBack("Skip", "投稿先がないため " + std::to_string(count) +
                                    " 件の報を投稿しませんでした");
    });
    // The posts' transfers move on every few milliseconds while any is under
    // way; otherwise the timer sleeps until the next retry is due, or until
    // a new bulletin wakes it.
    PostTimer = new QTimer(this);
    PostTimer->setObjectName(QStringLiteral("PostTimer"));
    PostTimer->setSingleShot(true);
    connect(PostTimer, &QTimer::timeout, this, [this] {
        FDispatcher.Pump();
        SchedulePump();
        // A connection that ended while posts ran is opened again too.
        if (FWarmer) {
            FWarmer->ConnectionsLost();
            ScheduleWarm();
        }
    });
    FDispatcher.SetWake([this] { SchedulePump(); });
    WarmTimer = new QTimer(this);
    WarmTimer->setObjectName(QStringLiteral("WarmTimer"));
    WarmTimer->setSingleShot(true);
    connect(WarmTimer, &QTimer::timeout, this, [this] {
        if (FWarmer)
            FWarmer->Due();
        ScheduleWarm();
    });

    ConfigurationRequests = new TConfigurationRequests(*TabSheet3, this);
    // An account switched on or off on the 投稿設定 page counts at once.
    TabSheet7->SetChanged([this] {
        SaveSettings();
        UpdateIntake();
        WarmAll();
    });
    TabSheet7->SetApiChanged([this] { WarmAll(); });

    // Settings are saved when they change, not only at exit: new tokens, a
    // template edit, and (hideEvent) the window hidden after any change.
    TabSheet1->SetTokensStored([this] {
        SaveSettings();
        UpdateIntake();
        WarmAll();
    });
    TabSheet2->SetTemplateChanged([this] { SaveSettings(); });
    TabSheet5->SetTemplateChanged([this] { SaveSettings(); });
    TabSheet9->SetTemplateChanged([this] { SaveSettings(); });
    TabSheet4->SetOutputMemo([this](const std::string& text) { OutputMemo(text); });

    FComposer.SetClock(FJapanClock);
    FComposer.SetLogPage([this](const std::string& text) { TabSheet3->AppendLine(text); });
    FDispatcher.SetReport([this](const std::string& text1, const std::string& text2) {
        MessageCallBack(text1, text2);
    });
    FComposer.SetConditionsExempt(
        [this](const std::string& line) { return FPostingPolicy.CancelsQuakeThatWent(line); });
    // Today's count is saved at once, so that a restart keeps it; so are the
    // quakes' reply chains, so that a restart does not break them.
    FPostingPolicy.SetCountChanged([this] { SaveSettings(); });
    // Each account's rules, X's in the posting settings.
    FPostingPolicy.SetRules([this](const std::string& destination) {
        if (destination == XDestinationName)
            return FPosting.XRules;
        const TAccount* account = FDestinations->Accounts().Find(destination);
        return account ? account->Rules : TAccountRules{};
    });
    // What each account posts to: its memory of the quakes and its count of
    // the day go with that, not with the name of its section.
    FPostingPolicy.SetIdentities([this](const std::string& destination) {
        if (destination == XDestinationName)
            return XPlaceIdentity(FTokens.AccessToken);
        return FDestinations->Identity(destination);
    });
    // Each account's count of the day is shown anew with it.
    FPostingPolicy.SetMemoryChanged([this] {
        SavePolicyMemory(FPostingPolicy);
        TabSheet7->Refresh();
    });

    FormCreate();
}

TOptionsForm::~TOptionsForm() {
    FormDestroy();
    // The pages refer to this window's objects, so they go before those do
    // (QWidget would delete them only after the members are gone).
    delete ConfigurationRequests;
    delete FeedRunner;
    delete PageControl1;
}

void TOptionsForm::FormCreate() {
    TabSheet3->SetSSLFirstCheck(false);

    // The application's consumer secret is stored scrambled; the service
    // settings have unscrambled it.
    FConsummerSecret = FService.ConsumerSecret;

    ReadIni();
    RestorePolicyMemory(FPostingPolicy);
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
    StartFeed(*TabSheet8, *FeedRunner, FFeedSection.RunFeed);
    CreateWarmer();
    WarmAll();
}

void TOptionsForm::CreateWarmer() {
    FWarmer = std::make_unique<TConnectionWarmer>(FDispatcher.Pool());
    if (FXDestination)
        FWarmer->AddDestination(FXDestination.get());
    for (TConversingDestination* destination : FDestinations->All())
        FWarmer->AddDestination(destination);
    FWarmer->SetWake([this] { SchedulePump(); });
    const int descriptor = TConnectionWarmer::LossDescriptor();
    if (descriptor < 0)
        return;
    FLossNotifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(FLossNotifier, &QSocketNotifier::activated, this, [this] {
        FWarmer->ConnectionsLost();
        ScheduleWarm();
    });
}

void TOptionsForm::WarmAll() {
    if (!FWarmer)
        return;
    FWarmer->WarmAll();
    ScheduleWarm();
}

void TOptionsForm::ScheduleWarm() {
    const auto next = FWarmer ? FWarmer->NextDueIn() : std::nullopt;
    if (!next) {
        WarmTimer->stop();
        return;
    }
    WarmTimer->start(static_cast<int>(std::min<long long>(next->count(), 24LL * 3600 * 1000)));
}

void TOptionsForm::CreateTwitterBot() {
    try {
        FTwitterBot = std::make_unique<TTwitterBot>(
            FService.ConsumerKey, FConsummerSecret,
            [this](const std::string& text1, const std::string& text2) {
                MessageCallBack(text1, text2);
            });
        FTwitterBot->SetService({FService.ApiHost, FService.WebHost, FService.CAFile});
        FTwitterBot->SetUserAgent(UserAgent);
        FTwitterBot->SetLogFilename(ProgramFolders().LogFolder() + "/TobrelAccess.log");
        // While the client waits for the network, the window goes on handling
        // the sibling's messages, the timers and the user's clicks.
        FTwitterBot->SetPump([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
        FTwitterBot->SetOpenUrl(
            [this](const std::string& url) { return TabSheet4->OpenUrl(url); });
        FTwitterBot->SetApiChoice([this] { return FPosting.TwitterApi; });
        FXDestination = std::make_unique<TXDestination>(*FTwitterBot, FPosting);
        FDispatcher.AddDestination(FXDestination.get());
        for (TConversingDestination* destination : FDestinations->All())
            FDispatcher.AddDestination(destination);
        // An account added on the 投稿設定 page posts from then on.
        FDestinations->SetAdded([this](TConversingDestination& destination) {
            FDispatcher.AddDestination(&destination);
            if (FWarmer)
                FWarmer->AddDestination(&destination);
        });
        FComposer.SetPoster(&FDispatcher);
        TabSheet1->SetTwitterBot(FTwitterBot.get());
        TabSheet4->SetTwitterBot(FTwitterBot.get());
        ConfigurationRequests->SetTwitterBot(FTwitterBot.get());

        if (TabSheet1->HasTokens()) {
            FTwitterBot->SetAccessToken(TabSheet1->AccessToken(), TabSheet1->AccessTokenSecret());
            TabSheet1->SetStartState(true);
            TabSheet4->SetStartState(true);
        } else {
            TabSheet1->SetStartState(false);
            TabSheet4->SetStartState(false);
        }
        TabSheet4->SetManualPost(
            [this](const std::string& text, bool withX) { ManualPost(text, withX); });
        UpdateIntake();
    } catch (const std::exception& e) {
        // The buttons keep their design state and the intake timer stays off.
        WriteErrorLog("TOptionsForm.FormCreate", e.what());
    }
}

void TOptionsForm::FormDestroy() {
    try {
        FeedRunner->Stop();
        FIntakeOn = false;
        Timer1->stop();
        FQueue.EndDroppedRun();
        PostTimer->stop();
        WarmTimer->stop();
        if (FLossNotifier)
            FLossNotifier->setEnabled(false);
        // A post under way gets a moment to finish; what is left goes to the
        // error log.
        FDispatcher.Finish(ExitGrace);
        FCountBaseList = TFieldList();
        FCountBaseKMMList = TFieldList();
        FCountBaseQuakeInfoList = TFieldList();
        FCountBaseTsunamiInfoList = TFieldList();
        FQueue.Clear();

        FComposer.SetPoster(nullptr);
        TabSheet1->SetTwitterBot(nullptr);
        TabSheet4->SetTwitterBot(nullptr);
        ConfigurationRequests->SetTwitterBot(nullptr);
        FWarmer.reset();
        FTwitterBot.reset();

        WriteIni();
    } catch (const std::exception& e) {
        WriteErrorLog("TOptionsForm.FormDestroy", e.what());
    }
}

void TOptionsForm::ReadIni() {
    if (!FIniFile)
        return;
    tobrel::ReadIni(FIniFile, {FWindow, FTokens, FOptions, FConditions, FPosting});
    TDestinationAccounts accounts = TDestinationAccounts::Defaults();
    ReadAccountSections(FIniFile, accounts);
    ReadFeedSection(*FIniFile, FFeedSection);
    FDestinations->SetAccounts(accounts);
    move(FWindow.Left, FWindow.Top);
    TabSheet1->Refresh();
}

void TOptionsForm::WriteIni() {
    if (!FIniFile)
        return;
    // A place the window was only moved to so that it fits the screen is not
    // the user's: the settings keep theirs.
    if (!FPlacedAt || pos() != *FPlacedAt)
        FWindow = {x(), y()};
    tobrel::WriteIni(FIniFile, {FWindow, FTokens, FOptions, FConditions, FPosting});
    WriteAccountSections(FIniFile, FDestinations->Accounts());
    WriteFeedSection(*FIniFile, FFeedSection);
}

void TOptionsForm::SaveSettings() {
    TabSheet7->Refresh();
    if (!FIniFile)
        return;
    WriteIni();
    try {
        FIniFile->UpdateFile();
    } catch (const std::exception& e) {
        WriteErrorLog("TOptionsForm.SaveSettings", e.what());
    }
}

void TOptionsForm::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!FIniFile)
        return;
    WriteIni();
    if (FIniFile->Modified())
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
        FComposer.SetExampleDisplay(
            [displayForm](const std::string& text) { displayForm->ShowModalText(text); });
    else
        FComposer.SetExampleDisplay({});
}

TSiblingLinkTarget TOptionsForm::LinkTarget() {
    TSiblingLinkTarget target;
    target.Queue = &FQueue;
    target.CurrentAreaCode = &FOptions.CurrentAreaCode;
    BindSenvikConditions(target, FConditions);
    target.OutputMemo = [this](const std::string& text) { OutputMemo(text); };
    target.AddMemoLine = [this](const std::string& text) { TabSheet3->AppendLine(text); };
    target.ShowOptions = [this] { ShowOptions(); };
    return target;
}

void TOptionsForm::OutputMemo(const std::string& text) {
    TabSheet3->OutputMemo(text);
}

void TOptionsForm::MessageCallBack(const std::string& text1, const std::string& text2) {
    TabSheet3->MessageCallBack(text1, text2);
}

void TOptionsForm::Timer1Timer() {
    // The bulletins go into the destinations' queues; X's posts run beside
    // whatever request the client itself is inside.
    tobrel::Timer1Timer(FQueue, FTwitterBot ? &FComposer : nullptr, [this](bool enabled) {
        FInTick = !enabled;
        if (enabled) {
            FLastTickEnd = TBootClock::now();
            ScheduleIntake();
        } else {
            Timer1->stop();
        }
    });
}

void TOptionsForm::SchedulePump() {
    const auto next = FDispatcher.NextPumpIn();
    if (!next) {
        PostTimer->stop();
        return;
    }
    const int ms = static_cast<int>(std::min<long long>(next->count(), 24LL * 3600 * 1000));
    if (PostTimer->isActive() && PostTimer->remainingTime() <= ms)
        return;
    PostTimer->start(ms);
}

void TOptionsForm::ScheduleIntake() {
    // During a tick (a post pumping events) the tick's end schedules.
    if (!FIntakeOn || FInTick)
        return;
    const auto delay = NextTickDelay(FQueue, TBootClock::now(), FLastTickEnd);
    if (!delay)
        return;
    const int ms = static_cast<int>(std::min<long long>(delay->count(), 24LL * 3600 * 1000));
    // A new line does not wait behind a retry that waits for its time.
    if (Timer1->isActive() && Timer1->remainingTime() <= ms)
        return;
    Timer1->start(ms);
}

void TOptionsForm::UpdateIntake() {
    bool further = false;
    for (TConversingDestination* destination : FDestinations->All())
        further = further || destination->Enabled();
    // "投稿" serves the further destinations even before X is authorised.
    const bool xAuthorized = FTwitterBot && FTwitterBot->OAuthStep() == osAuthorized;
    if (further || !xAuthorized)
        TabSheet4->Button3->setEnabled(further || xAuthorized);
    // X authorised, by the tokens read at start or by the PIN since, or a
    // further destination switched on.
    const bool on = FTwitterBot && (xAuthorized || further);
    FQueue.SetServed(on);
    if (on == FIntakeOn)
        return;
    FIntakeOn = on;
    if (on)
        ScheduleIntake();
    else if (!FInTick)
        Timer1->stop();
}

void TOptionsForm::ManualPost(const std::string& text, bool withX) {
    // X through the client as before (a long text goes out in parts; the
    // client reports its own outcome, so nothing reads the result here); the
    // further destinations alongside it.
    class TManualX : public TDestination {
    public:
        explicit TManualX(TTwitterBot& bot) : FBot(bot) {}
        std::string Name() const override { return "X"; }
        bool Enabled() const override { return true; }
        TPostResult Post(const TPostRequest& request) override {
            if (TweetLength(request.Text) < 140)
                FBot.PostTweet(request.Text);
            else
                FBot.PostTweetBig(request.Text);
            return {true, 200, {}, {}, {}};
        }
        // Only ever posted through PostAtOnce, which waits; a pool gets the
        // outcome at once.
        void StartPost(const TPostRequest& request, THttpsPool&, TPostDone done) override {
            const TPostResult result = Post(request);
            if (done)
                done(result);
        }

    private:
        TTwitterBot& FBot;
    };
    std::unique_ptr<TManualX> x;
    std::vector<TDestinationPost> posts;
    if (withX && FTwitterBot && FPosting.TwitterEnabled) {
        x = std::make_unique<TManualX>(*FTwitterBot);
        posts.push_back({x.get(), {text, {}, {}, {}}, {}});
    }
    for (TConversingDestination* destination : FDestinations->All())
        if (destination->Enabled())
            posts.push_back({destination, {text, {}, {}, {}}, {}});
    if (posts.empty()) {
        OutputMemo("投稿していません: 有効な投稿先がありません"
                   "（「投稿設定」で X またはほかの投稿先を有効にしてください）");
        WriteErrorLog("TOptionsForm.Button3Click", "no destination is enabled; nothing was posted");
        return;
    }
    PostAtOnce(posts, [] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
}

void TOptionsForm::TokensReceived(const std::string& accessToken,
                                  const std::string& accessTokenSecret) {
    TabSheet1->SetTokens(accessToken, accessTokenSecret);
    SaveSettings();
    // The records from now on are posted at once, without a restart.
    UpdateIntake();
    WarmAll();
}

} // namespace tobrel
