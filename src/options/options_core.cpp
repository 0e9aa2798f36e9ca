#include "options/options_core.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include "bulletin/tweet_length.h"
#include "common/jst_time.h"
#include "common/log_files.h"
#include "common/program_folder.h"
#include "feed/feed_setup.h"
#include "feed/feed_status.h"
#include "link/runtime_folder.h"
#include "options/feed_control.h"
#include "options/feed_runner.h"
#include "posting/connection_warmer.h"
#include "posting/policy_memory.h"
#include "posting/post_at_once.h"
#include "posting/quake_report.h"
#include "services/common/account_place.h"
#include "services/destination_set.h"
#include "settings/account_sections.h"
#include "settings/ini_file.h"
#include "settings/settings_lock.h"
#include "twitter/twitter_bot.h"

namespace tobrel {

namespace {

// How long a post under way may still take when the program ends.
constexpr std::chrono::seconds ExitGrace{3};

void Pump() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

long long SteadyNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

TOptionsCore::TOptionsCore(TIniFile* iniFile, TClock clock, THooks hooks, QObject* parent)
    : QObject(parent), FIniFile(iniFile), FClock(std::move(clock)), FHooks(std::move(hooks)),
      FComposer(FOptions, FConditions), FPostingPolicy(FPosting, FClock),
      FDispatcher(FPostingPolicy) {
    // The service settings are needed by the pages themselves (the unlock
    // password), so they are read before the pages exist.
    FService = ReadServiceSettings(FIniFile);
    FDestinations = std::make_unique<TDestinationSet>(
        [this](const std::string& text1, const std::string& text2) {
            MessageCallBack(text1, text2);
        },
        TDestinationLink{FService.CAFile});
    FDestinations->SetPump(Pump);

    // The length tables are built before the editor pages that show them.
    FCountBaseList = MakeCountBase();
    FCountBaseKMMList = MakeCountBaseKMM();
    FCountBaseQuakeInfoList = MakeCountBaseQuakeInfo();
    FCountBaseTsunamiInfoList = MakeCountBaseTsunamiInfo();

    FeedRunner = MakeFeedRunner([this](const std::string& text) { OutputMemo(text); }, this);

    // The intake timer ticks only while entries wait: the first line after a
    // quiet spell at the next turn of the event loop, later ones at the pace.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, &TOptionsCore::Timer1Timer);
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
    // The state file: a line taken, a bulletin queued, a try ended.
    StateTimer = new QTimer(this);
    StateTimer->setObjectName(QStringLiteral("StateTimer"));
    StateTimer->setSingleShot(true);
    connect(StateTimer, &QTimer::timeout, this, [this] {
        if (!FStateWriter || FFinished)
            return;
        const long long now = SteadyNowMs();
        FStateWriter->Update(CurrentState(), now);
        FStateWriter->Flush(now);
        if (FStateWriter->Pending())
            StateTimer->start(static_cast<int>(FStateWriter->FlushDueInMs(now)));
    });
    FDispatcher.SetChanged([this] { StateChanged(); });
    FQueue.SetOnLine([this](const TRecordRef& record) {
        const std::optional<TQuakeReport> report = record ? ReadQuakeReport(*record) : std::nullopt;
        if (!report)
            return;
        FLastReport = TRunningState::TReport{report->Quake, report->Number,
                                             ReportSummary(record->Line), UnixNowMs()};
        StateChanged();
    });
    WarmTimer = new QTimer(this);
    WarmTimer->setObjectName(QStringLiteral("WarmTimer"));
    WarmTimer->setSingleShot(true);
    connect(WarmTimer, &QTimer::timeout, this, [this] {
        if (FWarmer)
            FWarmer->Due();
        ScheduleWarm();
    });

    FComposer.SetClock(FJapanClock);
    FComposer.SetLogPage([this](const std::string& text) {
        if (FHooks.AppendLine)
            FHooks.AppendLine(text);
    });
    FDispatcher.SetReport([this](const std::string& text1, const std::string& text2) {
        MessageCallBack(text1, text2);
    });
    FComposer.SetConditionsExempt(
        [this](const TRecord& record) { return FPostingPolicy.CancelsQuakeThatWent(record); });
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
        if (FHooks.Refreshed)
            FHooks.Refreshed();
    });
}

TOptionsCore::~TOptionsCore() {
    Finish();
    delete FeedRunner;
    FeedRunner = nullptr;
}

void TOptionsCore::ReadSettings() {
    if (FIniFile) {
        tobrel::ReadIni(FIniFile, {FWindow, FTokens, FOptions, FConditions, FPosting});
        TDestinationAccounts accounts = TDestinationAccounts::Defaults();
        ReadAccountSections(FIniFile, accounts);
        ReadFeedSection(*FIniFile, FFeedSection);
        FDestinations->SetAccounts(accounts);
    }
    RestorePolicyMemory(FPostingPolicy);
}

void TOptionsCore::ReloadAccounts() {
    if (!FIniFile)
        return;
    try {
        FIniFile->Reload();
    } catch (const std::exception& e) {
        WriteErrorLog("TOptionsCore.ReloadAccounts", e.what());
        return;
    }
    TDestinationAccounts accounts = TDestinationAccounts::Defaults();
    ReadAccountSections(FIniFile, accounts);
    FDestinations->SetAccounts(accounts);
    // X's tokens and switch, as "tobrel authorize x" and "account set" write them.
    const TOptionsValues stored = ReadOptionsValues(FIniFile);
    FPosting.TwitterEnabled = stored.Posting.TwitterEnabled;
    FPosting.XRules = stored.Posting.XRules;
    const TTokenPair& tokens = stored.Tokens;
    if (tokens.AccessToken != FTokens.AccessToken ||
        tokens.AccessTokenSecret != FTokens.AccessTokenSecret) {
        FTokens = tokens;
        if (FTwitterBot)
            FTwitterBot->SetAccessToken(FTokens.AccessToken, FTokens.AccessTokenSecret);
    }
    OutputMemo("設定ファイルの投稿先を読み直しました");
    StateChanged();
    if (FHooks.Refreshed)
        FHooks.Refreshed();
    UpdateIntake();
    WarmAll();
}

void TOptionsCore::CreateTwitterBot() {
    try {
        FTwitterBot = std::make_unique<TTwitterBot>(
            FService.ConsumerKey, FService.ConsumerSecret,
            [this](const std::string& text1, const std::string& text2) {
                MessageCallBack(text1, text2);
            });
        FTwitterBot->SetService({FService.ApiHost, FService.WebHost, FService.CAFile});
        FTwitterBot->SetUserAgent(XUserAgent);
        FTwitterBot->SetLogFilename(ProgramFolders().LogFolder() + "/TobrelAccess.log");
        // While the client waits for the network, the program goes on
        // handling the sibling's messages, the timers and the user's clicks.
        FTwitterBot->SetPump(Pump);
        FTwitterBot->SetOpenUrl([this](const std::string& url) {
            return FHooks.OpenUrl ? FHooks.OpenUrl(url) : false;
        });
        FTwitterBot->SetApiChoice([this] { return FPosting.TwitterApi; });
        FXDestination = std::make_unique<TXDestination>(*FTwitterBot, FPosting.TwitterEnabled);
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
        if (FTokens.Complete())
            FTwitterBot->SetAccessToken(FTokens.AccessToken, FTokens.AccessTokenSecret);
    } catch (const std::exception& e) {
        // The intake timer stays off.
        WriteErrorLog("TOptionsForm.FormCreate", e.what());
    }
}

void TOptionsCore::StartConnections() {
    CreateWarmer();
    WarmAll();
}

void TOptionsCore::StartFeed() {
    FeedRunner->Apply(FFeedSection.RunFeed,
                      !ReadFeedSetup(TIniFile(FeedIniPath())).Sources.empty());
    StateChanged();
}

void TOptionsCore::CreateWarmer() {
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

void TOptionsCore::WarmAll() {
    if (!FWarmer)
        return;
    FWarmer->WarmAll();
    ScheduleWarm();
}

void TOptionsCore::ScheduleWarm() {
    const auto next = FWarmer ? FWarmer->NextDueIn() : std::nullopt;
    if (!next) {
        WarmTimer->stop();
        return;
    }
    WarmTimer->start(static_cast<int>(std::min<long long>(next->count(), 24LL * 3600 * 1000)));
}

void TOptionsCore::StartState(const std::string& kind) {
    const std::string folder = RuntimeFolder().value_or(std::string());
    if (folder.empty())
        return;
    FKind = kind;
    FStartedMs = UnixNowMs();
    FStatePath = folder + "/" + RunningStateName;
    FStateWriter = std::make_unique<TRunningStateWriter>(
        RunningStateFileWriter(FStatePath),
        [](const std::string& text) { WriteErrorLog("TOptionsCore.State", text); });
    StateChanged();
}

TRunningState TOptionsCore::CurrentState() const {
    TRunningState state;
    state.Kind = FKind;
    state.Pid = static_cast<long long>(QCoreApplication::applicationPid());
    state.StartedMs = FStartedMs;
    state.LastReport = FLastReport;
    state.FeedWanted = FeedRunner && FeedRunner->Wanted();
    std::vector<TBulletinDispatcher::TLaneRecord> records = FDispatcher.Records();
    auto add = [&](const std::string& section, const std::string& service, bool enabled) {
        TRunningState::TAccount account{section, service, enabled, 0, false, {}, 0};
        for (const auto& record : records)
            if (record.Name == section) {
                account.LastTryMs = record.LastTryUnix * 1000;
                account.LastOk = record.LastOk;
                account.LastResult = record.LastResult;
                account.Waiting = record.Waiting;
            }
        state.Accounts.push_back(std::move(account));
    };
    add(XDestinationName, XDestinationName, FPosting.TwitterEnabled && FTokens.Complete());
    for (const TAccount& account : FDestinations->Accounts().Accounts)
        add(account.Name(), account.Service, account.Enabled);
    return state;
}

void TOptionsCore::StateChanged() {
    if (!FStateWriter || FFinished)
        return;
    const long long now = SteadyNowMs();
    FStateWriter->Update(CurrentState(), now);
    // The queues move on after the change is told (a retry queued, the next
    // try started): looked at once more a moment later.
    if (!StateTimer->isActive())
        StateTimer->start(static_cast<int>(std::max(FStateWriter->FlushDueInMs(now), 1000LL)));
}

void TOptionsCore::Finish() {
    if (FFinished)
        return;
    FFinished = true;
    if (FStateWriter) {
        StateTimer->stop();
        FStateWriter.reset();
        std::remove(FStatePath.c_str());
    }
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
        FWarmer.reset();
        FTwitterBot.reset();

        WriteIni();
    } catch (const std::exception& e) {
        WriteErrorLog("TOptionsForm.FormDestroy", e.what());
    }
}

void TOptionsCore::WriteIni() {
    if (!FIniFile)
        return;
    if (FHooks.Storing)
        FHooks.Storing();
    tobrel::WriteIni(FIniFile, {FWindow, FTokens, FOptions, FConditions, FPosting});
    WriteAccountSections(FIniFile, FDestinations->Accounts());
    WriteFeedSection(*FIniFile, FFeedSection);
}

void TOptionsCore::SaveSettings() {
    if (FHooks.Refreshed)
        FHooks.Refreshed();
    if (!FIniFile)
        return;
    // A command beside the running program may have changed the accounts:
    // they are taken in before this program's state is written over them.
    TSettingsLock lock(FIniFile->FileName());
    if (FIniFile->ChangedOnDisk())
        ReloadAccounts();
    WriteIni();
    try {
        FIniFile->UpdateFile();
    } catch (const std::exception& e) {
        WriteErrorLog("TOptionsForm.SaveSettings", e.what());
    }
}

TSiblingLinkTarget TOptionsCore::LinkTarget() {
    TSiblingLinkTarget target;
    target.Queue = &FQueue;
    target.CurrentAreaCode = &FOptions.CurrentAreaCode;
    BindSenvikConditions(target, FConditions);
    target.OutputMemo = [this](const std::string& text) { OutputMemo(text); };
    target.AddMemoLine = [this](const std::string& text) {
        if (FHooks.AppendLine)
            FHooks.AppendLine(text);
    };
    return target;
}

void TOptionsCore::OutputMemo(const std::string& text) {
    if (FHooks.OutputMemo)
        FHooks.OutputMemo(text);
}

void TOptionsCore::MessageCallBack(const std::string& text1, const std::string& text2) {
    if (FHooks.MessageCallBack)
        FHooks.MessageCallBack(text1, text2);
}

void TOptionsCore::Timer1Timer() {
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

void TOptionsCore::SchedulePump() {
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

void TOptionsCore::ScheduleIntake() {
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

void TOptionsCore::UpdateIntake() {
    bool further = false;
    for (TConversingDestination* destination : FDestinations->All())
        further = further || destination->Enabled();
    const bool xAuthorized = FTwitterBot && FTwitterBot->OAuthStep() == osAuthorized;
    if (FHooks.IntakeChecked)
        FHooks.IntakeChecked(further, xAuthorized);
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

void TOptionsCore::TokensStored() {
    SaveSettings();
    // The records from now on are posted at once, without a restart.
    UpdateIntake();
    WarmAll();
}

void TOptionsCore::ManualPost(const std::string& text, bool withX) {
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
    PostAtOnce(posts, Pump);
}

} // namespace tobrel
