#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tobrel {

// The feed's state as it writes it into its status file in the runtime
// folder, for the "受信" page to show. Times are UTC milliseconds since 1970;
// 0: never.
struct TFeedStatus {
    enum TState { fsConnecting, fsConnected, fsWaiting, fsStopped };
    // One road of the feed: its own connection's state. Refused: the road
    // gave up for now (Error says why) and tries again only at RetryAtMs.
    struct TRoad {
        enum TRoadState { rsConnecting, rsConnected, rsWaiting, rsRefused };
        std::string Key;  // "dmdata", "wolfx", "p2pquake"
        std::string Name; // "DM-D.S.S", "Wolfx", "P2P地震情報"
        TRoadState State = rsConnecting;
        long long RetryAtMs = 0; // rsWaiting, rsRefused: when the next try begins; 0: none
        long long LastMessageMs = 0;
        std::string Error; // the last error in plain Japanese; empty: none since it connected
        bool operator==(const TRoad&) const = default;
    };
    TState State = fsConnecting;
    std::string Source; // "DM-D.S.S" or "Wolfx"
    long long Pid = 0;  // the feed's process
    long long LastMessageMs = 0;
    std::string LastReport;  // "第n報 震央地名 M"
    std::string LastError;   // in plain Japanese; empty: none since the start
    long long RetryAtMs = 0; // fsWaiting: when the next try begins
    std::string Notice;      // what the source does not deliver, in Japanese; empty: nothing
    // Each road in the order of preference; State and the fields above
    // stay for an older page: the feed as a whole.
    std::vector<TRoad> Roads;
    std::string LastRoad; // the name of the road that brought LastReport; empty: none yet

    bool operator==(const TFeedStatus&) const = default;
};

constexpr const char* FeedStatusName = "tobrel-feed.status";
constexpr const char* FeedLockName = "tobrel-feed.lock";
// The feed's exit status when another feed holds the lock.
constexpr int FeedExitAnotherFeed = 3;
// The feed's exit status when its settings cannot work (no source, DM-D.S.S
// without a key, a refused URL): restarting it would not help.
constexpr int FeedExitIncompleteSettings = 4;

std::string FeedStatusToJson(const TFeedStatus& status);
// Nothing when text is not a status (error says why), also when one of its
// times is neither 0 nor of the years 2000 to 9999.
std::optional<TFeedStatus> ParseFeedStatus(std::string_view text, std::string& error);

// "第n報 震央地名 M" from a record line, with "(最終)" on the last report and
// "キャンセル" for a cancellation; "震度速報 震央地名 最大震度5+" or
// "津波注意報" from earthquake or tsunami information; empty when the line
// is none of these.
std::string ReportSummary(std::string_view recordLine);

// The last error of a refused ticket request, in Japanese.
std::string TicketErrorText(int code, const std::string& message);
// The last error of a connection that failed (wasConnected false) or ended:
// the usual socket reasons in Japanese, the reason as received after it.
std::string ConnectionErrorText(bool wasConnected, const std::string& reason);

// What the page shows of a status read at nowMs.
struct TFeedStatusView {
    std::string State; // "接続中", "再接続待ち（あと n 秒）", "接続しています", "停止中"
    std::string LastMessage; // "yyyy/mm/dd hh:nn:ss" in JST, or "—"
    std::string LastReport;  // or "—"; with the road that brought it: "… （P2P地震情報）"
    std::string LastError;   // or empty
    std::string Notice;      // or empty
    // One line for each road: "Wolfx: 接続中（最後の受信 yyyy/mm/dd hh:nn:ss）".
    std::vector<std::string> Roads;
};
TFeedStatusView ViewFeedStatus(const TFeedStatus& status, long long nowMs);
// The view of the status file at path: "停止中" when there is none, when it
// cannot be read (LastError says so), or when no feed runs (feedRuns: a
// feed holds the session's lock; a killed feed leaves its last state
// behind).
TFeedStatusView ReadFeedStatusView(const std::string& path, long long nowMs, bool feedRuns);

// Writes the status file: at once on each change of state, otherwise at most
// once a second (Flush writes what waited). The writer is given, so tests
// need no files; a failed write is reported once through onError until a
// write succeeds again.
class TFeedStatusWriter {
  public:
    using TWrite = std::function<void(const std::string& bytes)>; // throws on failure
    using TError = std::function<void(const std::string& text)>;

    TFeedStatusWriter(TWrite write, TError onError)
        : FWrite(std::move(write)), FOnError(std::move(onError)) {}

    void Update(const TFeedStatus& status, long long steadyMs);
    void Flush(long long steadyMs);
    // A change waits for Flush; it may be written this many ms from now.
    bool Pending() const { return FPending; }
    long long FlushDueInMs(long long steadyMs) const;
    const TFeedStatus& Current() const { return FCurrent; }

  private:
    void WriteNow(long long steadyMs);

    TWrite FWrite;
    TError FOnError;
    TFeedStatus FCurrent;
    std::optional<TFeedStatus> FWritten;
    long long FLastWriteMs = 0;
    bool FPending = false;
    bool FFailing = false;
};

// The status file's writer on disk: atomically, mode 0600, not flushed to
// disk (it is rewritten within a second and lives in the runtime folder).
TFeedStatusWriter::TWrite StatusFileWriter(const std::string& path);

} // namespace tobrel
