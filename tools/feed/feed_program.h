#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include "feed/feed_link.h"
#include "feed/feed_log.h"
#include "feed/feed_receiver.h"
#include "feed/feed_settings.h"
#include "feed/feed_status.h"
#include "feed/road_merger.h"
#include "feed_road.h"
#include "feed_socket.h"
#include "link/mmfile_string_list.h"

namespace tobrel {

class TFeedPictures;
class TFeedRoad;

struct TFeedOptions {
    bool Test = false;          // DM-D.S.S: take test telegrams too
    std::string ReplayFile;     // play recorded messages instead of connecting
    double Speed = 1.0;         // replay speed
    std::string RuntimeFolder;  // holds the block and Tobrel's socket
    std::string StatusFile;     // the feed's state for Tobrel's page; empty: none
    std::string PicturesFolder; // where the pictures go (Img<nnnn>.png)
    // True once the program is ending (a signal came): a report waits no
    // longer for its picture.
    std::function<bool()> Stopping;
};

// The running feed: keeps every road of the settings up at once (or plays a
// recording), passes each report through the merger of roads, so that a
// JMA report goes out once from the first road that brings it, turns it into
// a record line and hands it to Tobrel.
class TFeedProgram : public QObject {
    Q_OBJECT
  public:
    // Makes a socket for each connection a road keeps.
    using TSocketMaker = std::function<std::unique_ptr<TFeedSocket>()>;

    TFeedProgram(TFeedSettings settings, TFeedOptions options, const TFeedLog& log,
                 TSocketMaker makeSocket, QObject* parent = nullptr);
    ~TFeedProgram() override;

    // False when the block cannot be had, or the replay file cannot be read
    // (the reason is logged).
    bool Start();
    // Ends the picture thread when it is idle within wait. False when it is
    // still painting: it is then left running, and the process must end
    // without waiting for it (std::_Exit) once this program is gone.
    bool StopPictures(std::chrono::milliseconds wait);

  private:
    void Log(const std::string& label, const std::string& text) const { FLog.Write(label, text); }
    // An event a road decoded: through the merger, then the receiver.
    TFeedRoad::TTaken Take(TFeedEvent event, TFeedSettings::TSource road);
    // Hands what the merger gives out to the receiver.
    void Deliver(std::vector<TRoadMerger::TDelivery> deliveries);
    // A road's state changed: the merger and the status file hear of it.
    void RoadChanged(TFeedRoad& road);
    void ArmMerger();
    void WatchSocket();
    bool ReadReplayFile();
    void StartReplay();
    void ReplayNext();
    long long SteadyMs() const;
    void GivePictures(TFeedReceiver& receiver);
    // Changes the state in the status file (see TFeedStatusWriter).
    void SetStatus(const std::function<void(TFeedStatus&)>& change);
    // Sets the flush timer for a change of the status that waits.
    void ArmFlush(long long steadyMs);

    TFeedSettings FSettings;
    TFeedOptions FOptions;
    const TFeedLog& FLog;
    TSocketMaker FMakeSocket;
    std::vector<std::unique_ptr<TFeedRoad>> FRoads; // in the order of preference
    std::unique_ptr<TRoadMerger> FMerger;
    QTimer FMergerTimer; // when a held report's wait ends
    std::unique_ptr<TMMFileStringList> FList;
    std::unique_ptr<TFeedLink> FLink;
    std::unique_ptr<TFeedReceiver> FReceiver;
    std::unique_ptr<TFeedReceiver> FOtherReceiver; // replay: messages of the other source
    std::unique_ptr<TFeedPictures> FPictures;      // none when [Map] Enabled=0
    std::unique_ptr<TFeedStatusWriter> FStatus;
    // When the message being handled arrived (UTC ms), for the status file.
    long long FArrivedUnixMs = 0;
    // The road of the report being handed to the receiver.
    TFeedSettings::TSource FDeliveringRoad = TFeedSettings::fsNone;
    std::size_t FLinesOut = 0; // record lines handed to Tobrel
    // Tobrel's socket is looked at when the runtime folder changes.
    QFileSystemWatcher FRuntimeWatch;
    QTimer FWatchTimer; // only where the folder cannot be watched
    // Writes a status change that had to wait, once its time has come.
    QTimer FFlushTimer;
    QTimer FReplayTimer;
    // Replay
    std::vector<std::string> FReplayLines;
    std::size_t FReplayNext = 0;
    bool FReplayStarted = false;
    long long FReplayFirstMs = -1;
    std::chrono::steady_clock::time_point FReplayStart;
};

} // namespace tobrel
