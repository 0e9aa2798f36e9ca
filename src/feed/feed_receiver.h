#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "feed/feed_report.h"
#include "feed/jst_time.h"
#include "feed/serial_order.h"
#include "feed/site_estimate.h"

namespace tobrel {

// From a source's text message to a record line: decodes it, logs what
// needs logging, keeps each event's reports in order and hands the line of
// each new report to the deliverer (the block and DATA).
class TFeedReceiver {
  public:
    enum TSource { frDmdata, frWolfx };
    using TLog = std::function<void(const std::string& label, const std::string& text)>;
    using TDeliver = std::function<void(const std::string& line)>;
    using TClock = std::function<TUnixMs()>;
    // Draws and saves a report's picture; gives its number, or empty.
    using TPictureMaker = std::function<std::string(const TFeedReport& report)>;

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

    TOutcome HandleMessage(std::string_view text);
    // Decodes without acting (replay uses it for the message's time).
    TFeedEvent Decode(std::string_view text) const;

  private:
    TSource FSource;
    std::optional<TSite> FSite;
    TLog FLog;
    TDeliver FDeliver;
    TClock FClock;
    TSerialOrder FOrder;
    TPictureMaker FPictureMaker;
};

} // namespace tobrel
