#include "feed/feed_receiver.h"

#include "feed/dmdata_message.h"
#include "feed/plausible_values.h"
#include "feed/record_line.h"
#include "feed/server_text.h"
#include "feed/wolfx_message.h"

namespace tobrel {

namespace {
// JMA's event ids have 14 digits; the order remembers ids, so a longer one is refused.
constexpr std::size_t MaxEventIdBytes = 64;
} // namespace

TFeedReceiver::TFeedReceiver(TSource source, std::optional<TSite> site, TLog log, TDeliver deliver,
                             TClock clock)
    : FSource(source), FSite(site), FLog(std::move(log)), FDeliver(std::move(deliver)),
      FClock(std::move(clock)) {}

TFeedEvent TFeedReceiver::Decode(std::string_view text) const {
    return FSource == frDmdata ? ReadDmdataMessage(text) : ReadWolfxMessage(text);
}

TFeedReceiver::TOutcome TFeedReceiver::HandleMessage(std::string_view text) {
    TOutcome outcome;
    const TFeedEvent event = Decode(text);
    switch (event.Kind) {
    case TFeedEvent::feReply:
        outcome.Reply = event.Reply;
        if (!event.Text.empty())
            FLog("Ping", ServerTextForLog(event.Text));
        break;
    case TFeedEvent::feKeepAlive:
        break;
    case TFeedEvent::feIgnored:
        FLog("Ignored", ServerTextForLog(event.Text));
        break;
    case TFeedEvent::feFailure:
        FLog("Decode", ServerTextForLog(event.Text));
        break;
    case TFeedEvent::feServerError:
        FLog("ServerError", ServerTextForLog(event.Text) +
                                (event.Close ? "; the server closes the connection" : ""));
        outcome.Reconnect = event.Close;
        break;
    case TFeedEvent::feReport: {
        outcome.CarriedData = true;
        std::vector<std::string> dropped;
        const TFeedReport report = WithPlausibleValues(event.Report, &dropped);
        if (report.EventId.size() > MaxEventIdBytes) {
            FLog("Decode", "an event id of " + std::to_string(report.EventId.size()) + " bytes");
            break;
        }
        const std::string name = "event " + report.EventId.substr(0, 40) + " serial " +
                                 std::to_string(report.Serial) +
                                 (report.Cancelled ? " (cancellation)" : "");
        const TSerialOrder::TVerdict verdict =
            FOrder.Check(report.EventId, report.Serial, report.Cancelled);
        if (verdict == TSerialOrder::svStale) {
            FLog("Report", name + " dropped: a later serial came first");
            break;
        }
        if (verdict == TSerialOrder::svRepeat) {
            FLog("Report", name + " dropped: already taken");
            break;
        }
        for (const std::string& value : dropped)
            FLog("Decode", name + ": " + value + " is not plausible and counts as not known");
        const std::string received = FormatJst14(FClock());
        const std::string picture =
            FPictureMaker && !report.Cancelled ? FPictureMaker(report) : std::string();
        const std::string line = MakeRecordLine(report, received, FSite, picture);
        FDeliver(line); // first the report, then the log
        FLog("Report", line);
        outcome.Line = line;
        break;
    }
    }
    return outcome;
}

} // namespace tobrel
