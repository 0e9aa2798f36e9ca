#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QPoint>
#include <QWidget>

#include "common/date_time.h"
#include "link/sibling_link.h"
#include "options/options_core.h"

class QTabWidget;
class QTimer;

namespace tobrel {

class TAuthorizationPage;
class TConditionsPage;
class TConfigurationRequests;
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

// The options window. Besides its nine pages it owns the program's running
// part (TOptionsCore): the switches and templates, both condition sets, the
// intake queue, the composer and the Twitter client. Created once at start and
// hidden; closing it only hides it. Its destruction stores the settings into
// the INI object.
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

    TBulletinOptions& Options() { return FCore->Options(); }
    TSendConditions& Conditions() { return FCore->Conditions(); }
    TPostingSettings& Posting() { return FCore->Posting(); }
    TIntakeQueue& Queue() { return FCore->Queue(); }
    TBulletinComposer& Composer() { return FCore->Composer(); }
    TPostingPolicy& PostingPolicy() { return FCore->PostingPolicy(); }
    TTwitterBot* TwitterBot() const { return FCore->TwitterBot(); }
    // The accounts of Misskey, Mastodon and Bluesky.
    TDestinationSet& Destinations() { return FCore->Destinations(); }
    const TServiceSettings& Service() const { return FCore->Service(); }
    TOptionsCore& Core() { return *FCore; }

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
    void CreateTwitterBot();
    void TokensReceived(const std::string& accessToken, const std::string& accessTokenSecret);
    // "投稿" follows whether anything can be posted.
    void IntakeChecked(bool further, bool xAuthorized);

    // Where FitOnScreen last put the window: a place the user has not chosen.
    std::optional<QPoint> FPlacedAt;
    std::unique_ptr<TOptionsCore> FCore;
};

} // namespace tobrel
