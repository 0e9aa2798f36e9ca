#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QPoint>
#include <QWidget>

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
#include "posting/x_destination.h"
#include "settings/feed_section.h"
#include "settings/options_settings.h"
#include "settings/service_settings.h"

class QSocketNotifier;
class QTabWidget;
class QTimer;

namespace tobrel {

class TAuthorizationPage;
class TConditionsPage;
class TConfigurationRequests;
class TConnectionWarmer;
class TDestinationSet;
class TDisplayForm;
class TEewTemplatePage;
class TFeedPage;
class TFeedRunner;
class TIniFile;
class TKmmTemplatePage;
class TLogPage;
class TPostingPage;
class TQuakeInfoPage;
class TTwitterBot;
class TUserInfoPage;

// The options window. Besides its nine pages it owns the bulletin processing:
// the switches and templates, both condition sets, the intake queue, the
// composer and the Twitter client. Created once at start and hidden; closing
// it only hides it. Its destruction stores the settings into the INI object.
class TOptionsForm : public QWidget {
    Q_OBJECT

public:
    // iniFile may be null: the settings are then neither read nor stored.
    // clock is the machine's local time (the log page, the day of the daily
    // count); the bulletins and their examples take the time in Japan.
    explicit TOptionsForm(TIniFile* iniFile, TClock clock = SystemClock(),
                          QWidget* parent = nullptr);
    ~TOptionsForm() override;

    // Shows the window, or brings it to the front when it is shown already.
    // A hidden window is first sized and placed inside the available area of
    // its screen (see FitOnScreen).
    void ShowOptions();
    // The example dialog, created after this window.
    void SetDisplayForm(TDisplayForm* displayForm);
    // What the sibling's messages act on; CloseMain is the caller's to fill.
    TSiblingLinkTarget LinkTarget();

    // Writes the whole settings file now: this window's state into the INI
    // object, then the object to its file atomically, as at exit. A failure
    // goes to the error log ("TOptionsForm.SaveSettings"). Also shows the
    // day's post count anew, since the posting policy calls this after each
    // bulletin it counts. Does nothing without an INI object.
    void SaveSettings();

    // The log page's operations, for the other windows.
    void OutputMemo(const std::string& text);
    void MessageCallBack(const std::string& text1, const std::string& text2);

    TBulletinOptions& Options() { return FOptions; }
    TSendConditions& Conditions() { return FConditions; }
    TPostingSettings& Posting() { return FPosting; }
    TIntakeQueue& Queue() { return FQueue; }
    TBulletinComposer& Composer() { return FComposer; }
    TPostingPolicy& PostingPolicy() { return FPostingPolicy; }
    TTwitterBot* TwitterBot() const { return FTwitterBot.get(); }
    // The accounts of Misskey, Mastodon and Bluesky.
    TDestinationSet& Destinations() { return *FDestinations; }
    const TServiceSettings& Service() const { return FService; }

    QTabWidget* PageControl1;
    TUserInfoPage* TabSheet1;
    TEewTemplatePage* TabSheet2;
    TConditionsPage* TabSheet6;
    TKmmTemplatePage* TabSheet5;
    TQuakeInfoPage* TabSheet9; // "地震情報"
    TAuthorizationPage* TabSheet4;
    TPostingPage* TabSheet7;   // "投稿設定": the accounts and their rules
    TFeedPage* TabSheet8;
    TLogPage* TabSheet3;
    QTimer* Timer1;
    TFeedRunner* FeedRunner; // tobrel-feed as Tobrel's child
    // Moves the destinations' queues on: every few milliseconds while a post
    // runs, once when a retry comes due, and not at all otherwise.
    QTimer* PostTimer;
    // Opens a destination's connection again when its time has come (after
    // a failed warm-up, or a loss soon after the last one); otherwise off.
    QTimer* WarmTimer;
    TConfigurationRequests* ConfigurationRequests;

protected:
    // Hiding the window after a change saves the settings.
    void hideEvent(QHideEvent* event) override;

private:
    void FormCreate();
    void FormDestroy();
    // Sizes the window to its pages, or smaller where the screen it opens on
    // has less room (the pages scroll), and moves it in where its place
    // leaves part of it off that screen's available area.
    void FitOnScreen();
    void ReadIni();
    void WriteIni();
    void CreateTwitterBot();
    void Timer1Timer();
    // Starts the intake timer for the next entry that waits, or leaves it off
    // while nothing waits.
    void ScheduleIntake();
    // Starts the posting timer for the dispatcher's next need, or stops it.
    void SchedulePump();
    // The destinations' connections: opened at start and after every change
    // of their settings, again when a server ended one, and at once for
    // those without one when a sibling's data arrives.
    void CreateWarmer();
    void WarmAll();
    void ScheduleWarm();
    void TokensReceived(const std::string& accessToken, const std::string& accessTokenSecret);
    // The intake serves the queue while X is authorised or a further
    // destination is enabled; otherwise the lines are dropped as they come,
    // one log line for each run of them.
    void UpdateIntake();
    // The "投稿" button: the text goes to every enabled destination at once,
    // to X only when withX (the client is authorised) and X is switched on;
    // never retried, never counted.
    void ManualPost(const std::string& text, bool withX);

    TIniFile* FIniFile;
    TClock FClock;
    TClock FJapanClock = JapanClock();
    TServiceSettings FService;
    TOptionsWindowState FWindow;
    // Where FitOnScreen last put the window: a place the user has not chosen.
    std::optional<QPoint> FPlacedAt;
    TTokenPair FTokens;
    TBulletinOptions FOptions;
    TSendConditions FConditions;
    TPostingSettings FPosting;
    TFeedSection FFeedSection; // whether Tobrel runs its feed
    TIntakeQueue FQueue;
    TFieldList FCountBaseList;
    TFieldList FCountBaseKMMList;
    TFieldList FCountBaseQuakeInfoList;
    TFieldList FCountBaseTsunamiInfoList;
    TBulletinComposer FComposer;
    TPostingPolicy FPostingPolicy;
    TBulletinDispatcher FDispatcher;
    std::string FConsummerSecret;
    std::unique_ptr<TTwitterBot> FTwitterBot;
    std::unique_ptr<TXDestination> FXDestination;
    // The intake serves the queue (see UpdateIntake).
    bool FIntakeOn = false;
    bool FInTick = false;
    std::optional<TSteadyTime> FLastTickEnd;
    std::unique_ptr<TDestinationSet> FDestinations;
    std::unique_ptr<TConnectionWarmer> FWarmer;
    // Wakes the program when a server closed or reset a kept connection.
    QSocketNotifier* FLossNotifier = nullptr;
};

} // namespace tobrel
