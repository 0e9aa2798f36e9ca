#pragma once

// The "受信" page (TabSheet8): which roads the feed takes its reports from
// (a short list of sensible sets, each with a note of what it carries and
// lacks; a hand-written list of Feed.ini that is none of them is shown as
// such and kept), the API key, the user's place and area, whether Tobrel runs the feed
// itself, and the feed's state. The set-up goes into Feed.ini when "保存" is
// clicked (the core checks and writes it); then the applied callback tells
// the program whether Tobrel is to run the feed and whether a source is
// chosen, so that it stores its switch and starts, restarts or stops its
// feed. While the page is shown its status block is refreshed every second.

#include <functional>
#include <string>
#include <vector>

#include <QWidget>

#include "common/eew_areas.h"
#include "feed/feed_settings.h"
#include "feed/feed_status.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTimer;

namespace tobrel {

class TFeedPage : public QWidget {
    Q_OBJECT

  public:
    // What the status block shows, and a note beside it (for example that
    // another feed runs), as the program knows them now.
    struct TStatus {
        TFeedStatusView View;
        std::string Note;
    };
    using TStatusSource = std::function<TStatus()>;

    TFeedPage(std::string feedIniPath, std::vector<TEewArea> areas, TStatusSource status,
              QWidget* parent = nullptr);

    // Called after a set-up was stored, with Tobrel's switch and whether a
    // source is chosen; what it returns is added to the page's message.
    using TApplied = std::function<std::string(bool runFeed, bool sourceChosen)>;
    void SetApplied(TApplied applied) { FApplied = std::move(applied); }
    // Shows Tobrel's switch as the program keeps it (Tobrel.ini).
    void SetRunFeed(bool runFeed);
    // Shows Feed.ini as it is now.
    void Refresh();
    // Shows the feed's state now.
    void RefreshStatus();
    // Whether Feed.ini names a source.
    bool SourceChosen() const;
    // The choice that saves this [Feed] Sources value ("wolfx,p2pquake");
    // nullptr when none does.
    QRadioButton* FeedChoice(const std::string& sources) const;

    QRadioButton* FeedSourceNone;
    std::vector<QRadioButton*> FeedRoadChoices; // in the order shown
    // 「その他（Feed.ini の Sources）」: shown only while Feed.ini names roads
    // that are none of the choices; saving with it keeps them.
    QRadioButton* FeedSourceOther;
    QLabel* FeedSourceOtherNote;
    QLineEdit* FeedApiKeyBox;     // masked; empty: the stored key stays
    QCheckBox* FeedRunCheckBox;   // "Tobrel でフィードを動かす"
    QLineEdit* FeedLatitudeBox;
    QLineEdit* FeedLongitudeBox;
    QLineEdit* FeedAreaSearchBox; // typing filters the list
    QListWidget* FeedAreaList;    // "宮城県北部 (220)"; the item's data is the code
    QLabel* FeedAreaLabel;        // the chosen area
    QPushButton* FeedSaveButton;  // "保存"
    QLabel* FeedMessageLabel;     // why the set-up was refused, or that it was stored
    QLabel* FeedStateLabel;
    QLabel* FeedLastMessageLabel;
    QLabel* FeedLastReportLabel;
    QLabel* FeedRoadsLabel; // one line for each road
    QLabel* FeedErrorLabel;
    QLabel* FeedNoticeLabel; // what the source does not deliver (refused classifications)
    QLabel* FeedNoteLabel;

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QGroupBox* MakeSourceGroup();
    QGroupBox* MakePlaceGroup();
    QGroupBox* MakeStatusGroup();
    void FilterAreas(const QString& text);
    void ShowArea(int code);
    void SourceClick();
    void SaveClick();
    // The roads the checked choice stands for.
    std::vector<TFeedSettings::TSource> ChosenSources() const;
    // FeedChoice for roads already read.
    QRadioButton* FeedChoice(const std::vector<TFeedSettings::TSource>& sources) const;

    std::string FFeedIniPath;
    std::vector<TEewArea> FAreas;
    TStatusSource FStatus;
    TApplied FApplied;
    int FAreaCode = -1;
    bool FKeyStored = false;
    std::vector<TFeedSettings::TSource> FOtherSources;               // Feed.ini's own list, kept
    std::vector<std::vector<TFeedSettings::TSource>> FChoiceSources; // of FeedRoadChoices
    QTimer* FStatusTimer;
};

} // namespace tobrel
