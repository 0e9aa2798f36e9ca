#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>

#include "bulletin/bulletin_options.h"
#include "bulletin/composer.h"
#include "bulletin/field_list.h"
#include "bulletin/intake_queue.h"
#include "bulletin/send_conditions.h"
#include "common/date_time.h"
#include "link/sibling_link.h"
#include "posting/bulletin_dispatcher.h"
#include "posting/posting_policy.h"
#include "posting/posting_settings.h"
#include "posting/running_state.h"
#include "services/x/x_destination.h"
#include "settings/feed_section.h"
#include "settings/options_settings.h"
#include "settings/service_settings.h"

class QSocketNotifier;
class QTimer;

namespace tobrel {

class TConnectionWarmer;
class TDestinationSet;
class TFeedRunner;
class TIniFile;
class TTwitterBot;

// What the program runs besides its windows: the settings read from and
// stored into the INI object, the intake queue, the composer, the posting
// policy and dispatcher, the Twitter client, the further destinations, their
// connections and the feed Tobrel runs. Needs Qt's core only (timers, socket
// notifiers, the feed's process), so the program runs it with or without a
// display; the options window shows and edits what it holds.
class TOptionsCore : public QObject {
    Q_OBJECT

  public:
    // Where the core's notices go, and what a window wants to hear.
    struct THooks {
        // A time-stamped notice, a line as it is, a client's report (as the
        // log page takes them).
        std::function<void(const std::string&)> OutputMemo;
        std::function<void(const std::string&)> AppendLine;
        std::function<void(const std::string&, const std::string&)> MessageCallBack;
        // The settings were saved or an account's count changed.
        std::function<void()> Refreshed;
        // Just before the settings go into the INI object.
        std::function<void()> Storing;
        // The intake was looked at again: whether a further destination is
        // switched on and whether X is authorised.
        std::function<void(bool further, bool xAuthorized)> IntakeChecked;
        // Opens X's authorisation address; false: it could not be opened.
        std::function<bool(const std::string&)> OpenUrl;
    };

    // iniFile may be null: the settings are then neither read nor stored.
    TOptionsCore(TIniFile* iniFile, TClock clock, THooks hooks, QObject* parent = nullptr);
    ~TOptionsCore() override;

    // Reads the settings from the INI object and the quakes' memory.
    void ReadSettings();
    // Creates the Twitter client and joins every destination to the
    // dispatcher.
    void CreateTwitterBot();
    // Opens the destinations' connections (the last step of the start).
    void StartConnections();
    // The feed Tobrel runs, as Tobrel.ini and Feed.ini say (a program
    // without the "受信" page).
    void StartFeed();
    // Writes the program's state into the runtime folder from now on, for
    // "tobrel status" (kind: "desktop" or "headless"); the file goes when
    // the run ends.
    void StartState(const std::string& kind);
    // Ends the run: the feed, the timers, a moment for a post under way, the
    // client; then stores the settings into the INI object.
    void Finish();

    // The settings into the INI object, then the object to its file.
    void SaveSettings();
    // The settings into the INI object only.
    void WriteIni();
    // Takes the account sections and X's tokens anew from the INI object
    // (changed by a command beside the running program); the queues and
    // the quakes' memory stay.
    void ReloadAccounts();

    void UpdateIntake();
    void WarmAll();
    void ManualPost(const std::string& text, bool withX);
    void TokensStored();

    TSiblingLinkTarget LinkTarget();

    TBulletinOptions& Options() { return FOptions; }
    TSendConditions& Conditions() { return FConditions; }
    TPostingSettings& Posting() { return FPosting; }
    TIntakeQueue& Queue() { return FQueue; }
    TBulletinComposer& Composer() { return FComposer; }
    TPostingPolicy& PostingPolicy() { return FPostingPolicy; }
    TBulletinDispatcher& Dispatcher() { return FDispatcher; }
    TTwitterBot* TwitterBot() const { return FTwitterBot.get(); }
    TDestinationSet& Destinations() { return *FDestinations; }
    TServiceSettings& Service() { return FService; }
    TTokenPair& Tokens() { return FTokens; }
    TOptionsWindowState& Window() { return FWindow; }
    TFeedSection& FeedSection() { return FFeedSection; }
    TFieldList& CountBase() { return FCountBaseList; }
    TFieldList& CountBaseKMM() { return FCountBaseKMMList; }
    TFieldList& CountBaseQuakeInfo() { return FCountBaseQuakeInfoList; }
    TFieldList& CountBaseTsunamiInfo() { return FCountBaseTsunamiInfoList; }
    TClock& Clock() { return FClock; }
    TClock& JapanClock() { return FJapanClock; }
    TIniFile* IniFile() const { return FIniFile; }
    bool IntakeOn() const { return FIntakeOn; }

    QTimer* Timer1;
    TFeedRunner* FeedRunner;
    QTimer* PostTimer;
    QTimer* WarmTimer;
    QTimer* StateTimer;

  private:
    void OutputMemo(const std::string& text);
    void MessageCallBack(const std::string& text1, const std::string& text2);
    void CreateWarmer();
    void ScheduleWarm();
    void Timer1Timer();
    void ScheduleIntake();
    void SchedulePump();
    // The state as it is now, to the writer; a change that has to wait is
    // written by StateTimer.
    void StateChanged();
    TRunningState CurrentState() const;

    TIniFile* FIniFile;
    TClock FClock;
    THooks FHooks;
    TClock FJapanClock = tobrel::JapanClock();
    TServiceSettings FService;
    TOptionsWindowState FWindow;
    TTokenPair FTokens;
    TBulletinOptions FOptions;
    TSendConditions FConditions;
    TPostingSettings FPosting;
    TFeedSection FFeedSection;
    TIntakeQueue FQueue;
    TFieldList FCountBaseList;
    TFieldList FCountBaseKMMList;
    TFieldList FCountBaseQuakeInfoList;
    TFieldList FCountBaseTsunamiInfoList;
    TBulletinComposer FComposer;
    TPostingPolicy FPostingPolicy;
    TBulletinDispatcher FDispatcher;
    std::unique_ptr<TTwitterBot> FTwitterBot;
    std::unique_ptr<TXDestination> FXDestination;
    bool FIntakeOn = false;
    bool FInTick = false;
    bool FFinished = false;
    std::optional<TSteadyTime> FLastTickEnd;
    std::unique_ptr<TDestinationSet> FDestinations;
    std::unique_ptr<TConnectionWarmer> FWarmer;
    QSocketNotifier* FLossNotifier = nullptr;
    std::unique_ptr<TRunningStateWriter> FStateWriter;
    std::string FStatePath;
    std::string FKind;
    long long FStartedMs = 0;
    std::optional<TRunningState::TReport> FLastReport;
};

} // namespace tobrel
