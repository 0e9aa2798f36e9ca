#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "jma/info_report.h"
#include "jma/later_report.h"

namespace tobrel {

// One early-warning report as either source delivers it, before it becomes
// a record line. Times are JST, 14 digits ("yyyymmddhhnnss"), or empty.
struct TFeedReport {
    enum TStatus { rsNormal, rsDrill, rsTest };
    TStatus Status = rsNormal;
    bool Cancelled = false;
    std::string EventId;
    int Serial = 0;
    bool Last = false;
    std::string ReportTime;
    std::string OriginTime;
    std::string EpicentreName;
    std::string EpicentreCode;
    std::optional<double> Latitude;  // degrees, south negative
    std::optional<double> Longitude; // degrees, west negative
    std::optional<double> Magnitude; // Mj; empty when unknown
    std::optional<double> DepthKm;
    std::string MaxIntensity; // in JMA words: "4", "5弱", "6強程度以上", "不明"
    // The largest long-period ground motion class forecast: "0" .. "4",
    // "3程度以上", "不明"; empty when the report forecasts none.
    std::string MaxLongPeriodClass;
    std::string AccuracyCode; // the epicentre's accuracy code as sent
    std::string WarnedAreas;  // 3-digit area codes one after another
    std::vector<std::string> WarnedAreaNames; // their names, when the source gives them
    bool Warning = false;     // a warning (警報), not a forecast (予報)
    bool AssumedHypocentre = false;
    // The estimated intensity by area, where the source gives it: the area's
    // 3-digit code and the upper bound of its estimate as a class ("4",
    // "5-", ...; the lower bound when the estimate is open upwards).
    std::vector<TAreaIntensity> AreaEstimates;
    // The codes of the areas among AreaEstimates whose range is open upwards
    // ("5弱程度以上": the class given is its lower bound).
    std::vector<std::string> OpenEstimateCodes;
};

// What one message from a source asks of the feed.
struct TFeedEvent {
    enum TKind {
        feReport,      // an early-warning report (Report)
        feQuakeInfo,   // earthquake information (QuakeInfo)
        feTsunamiInfo, // a tsunami warning, advisory or forecast (TsunamiInfo)
        feTsunamiObservation, // tsunami observations or tide times (TsunamiObservation)
        feLongPeriod,  // long-period ground motion observed (LongPeriod)
        feNankai,      // information on the Nankai Trough (Nankai)
        feReply,       // send Reply back, e.g. a pong for a ping
        feKeepAlive,   // heartbeat, start or pong: the connection lives
        feIgnored,     // a message of no interest (Text says which)
        feServerError, // the server reports an error (Text); Close: it ends the connection
        feFailure,     // the message could not be read (Text says why)
    };
    TKind Kind = feIgnored;
    TFeedReport Report;
    TQuakeInfo QuakeInfo;
    TTsunamiInfo TsunamiInfo;
    TTsunamiObservation TsunamiObservation;
    TLongPeriodInfo LongPeriod;
    TNankaiInfo Nankai;
    std::string Reply;
    std::string Text;
    bool Close = false;
    // When the message was sent or published (UTC, milliseconds since
    // 1970), for replaying recorded messages with their spacing.
    std::optional<long long> TimeMs;
    // DM-D.S.S's name of the telegram the event came from (the data id,
    // SHA-384 in lowercase hex); empty for other sources.
    std::string DataId;

    // A JMA report of some kind (not a reply, a heartbeat or a failure).
    bool IsReport() const {
        return Kind == feReport || Kind == feQuakeInfo || Kind == feTsunamiInfo ||
               Kind == feTsunamiObservation || Kind == feLongPeriod || Kind == feNankai;
    }

    // An event of that kind that only carries its text.
    static TFeedEvent WithText(TKind kind, std::string text) {
        TFeedEvent event;
        event.Kind = kind;
        event.Text = std::move(text);
        return event;
    }
    // A message the feed could not read, or one of no use to it, with why.
    static TFeedEvent Failure(std::string text) { return WithText(feFailure, std::move(text)); }
    static TFeedEvent Ignored(std::string text) { return WithText(feIgnored, std::move(text)); }
};

} // namespace tobrel
