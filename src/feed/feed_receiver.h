#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/jst_time.h"
#include "feed/serial_order.h"
#include "jma/feed_report.h"
#include "jma/site_estimate.h"

namespace tobrel {

// From a source's text message to a record line: decodes it, logs what
// needs logging, keeps each event's reports in order and hands the line of
// each new report to the deliverer (the block and DATA).
class TFeedReceiver {
  public:
    enum TSource { frDmdata, frWolfx, frP2pquake };
    using TLog = std::function<void(const std::string& label, const std::string& text)>;
    using TDeliver = std::function<void(const std::string& line)>;
    using TClock = std::function<TUnixMs()>;
    // Draws and saves a report's picture; gives its number, or empty.
    using TPictureMaker = std::function<std::string(const TFeedReport& report)>;
    using TQuakePictureMaker = std::function<std::string(const TQuakeInfo& info)>;
    using TTsunamiPictureMaker = std::function<std::string(const TTsunamiInfo& info)>;
    using TTsunamiObservationPictureMaker =
        std::function<std::string(const TTsunamiObservation& info)>;
    using TLongPeriodPictureMaker = std::function<std::string(const TLongPeriodInfo& info)>;

    TFeedReceiver(TSource source, std::optional<TSite> site, TLog log, TDeliver deliver,
                  TClock clock = UnixNowMs);

    struct TOutcome {
        std::string Reply;               // text to send back on the socket
        bool Reconnect = false;          // the server ends the connection
        std::optional<std::string> Line; // the record line delivered
        bool CarriedData = false;        // a report, taken or not: the connection works
    };

    // Each new report but a cancellation gets a picture before its line goes out.
    void SetPictureMaker(TPictureMaker maker) { FPictureMaker = std::move(maker); }
    // And so does the information after the early warnings.
    void SetInfoPictureMakers(TQuakePictureMaker quake, TTsunamiPictureMaker tsunami) {
        FQuakePictureMaker = std::move(quake);
        FTsunamiPictureMaker = std::move(tsunami);
    }
    // And the observations of tsunami and long-period ground motion.
    void SetObservationPictureMakers(TTsunamiObservationPictureMaker tsunami,
                                     TLongPeriodPictureMaker longPeriod) {
        FTsunamiObservationPictureMaker = std::move(tsunami);
        FLongPeriodPictureMaker = std::move(longPeriod);
    }
    // Replay: the first earthquake list of Wolfx is taken like any later
    // one. Live, its newest entry counts as seen when it is older than
    // FreshEntryMs: the feed had not been running when it came.
    void TakeFirstEarthquakeList() { FTakeFirstList = true; }
    static constexpr long long FreshEntryMs = 10 * 60 * 1000;

    // Decodes the message as the receiver's source gives it, and takes it.
    TOutcome HandleMessage(std::string_view text);
    // Takes an event that a road decoded (and the merger of roads let
    // through): from tells Wolfx's earthquake list from the others.
    TOutcome Take(const TFeedEvent& event, TSource from);
    // Decodes without acting (replay uses it for the message's time).
    TFeedEvent Decode(std::string_view text) const;

  private:
    void TakeQuakeInfo(TQuakeInfo info, TSource from, TOutcome& outcome);
    void TakeTsunamiInfo(TTsunamiInfo info, TOutcome& outcome);
    void TakeTsunamiObservation(TTsunamiObservation info, TOutcome& outcome);
    void TakeLongPeriod(TLongPeriodInfo info, TOutcome& outcome);
    void TakeNankai(const TNankaiInfo& info, TOutcome& outcome);
    // False (with a log line) when the same information was taken already;
    // otherwise remembers it.
    bool FirstTime(const std::string& key, const std::string& name);
    void Deliver(const std::string& line, TOutcome& outcome);
    // Keeps only the hypocentre's plausible values, one log line for each dropped.
    void LogDropped(TInfoHypocentre& hypocentre, const std::string& name);

    TSource FSource;
    std::optional<TSite> FSite;
    TLog FLog;
    TDeliver FDeliver;
    TClock FClock;
    TSerialOrder FOrder;
    TPictureMaker FPictureMaker;
    TQuakePictureMaker FQuakePictureMaker;
    TTsunamiPictureMaker FTsunamiPictureMaker;
    TTsunamiObservationPictureMaker FTsunamiObservationPictureMaker;
    TLongPeriodPictureMaker FLongPeriodPictureMaker;
    std::deque<std::string> FTakenInfo;                    // the most recent, newest last
    std::deque<std::pair<std::string, int>> FTsunamiKinds; // event id, kind of its last telegram
    bool FTakeFirstList = false;
    bool FListSeen = false;
};

} // namespace tobrel
