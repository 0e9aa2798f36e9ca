#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tobrel {

// What a running Tobrel (the desktop program or the one without a display)
// writes into its runtime folder for "tobrel status" to read: when it
// started, the last report it took, whether it runs a feed of its own, and
// each account's last try and queue. Times are UTC milliseconds since 1970;
// 0: never. Never a secret: names, results and counts only.
struct TRunningState {
    struct TReport {
        std::string EventId; // the quake's event id as the record line names it
        std::string Number;  // the report's number as written (第N報); may be empty
        std::string Summary; // "第n報 震央地名 M" and the like
        long long TakenMs = 0;
        bool operator==(const TReport&) const = default;
    };
    struct TAccount {
        std::string Section; // "X", "Misskey", "Telegram.2"
        std::string Service; // "X", "Misskey"
        bool Enabled = false;
        long long LastTryMs = 0; // when its last try ended; 0: none since the start
        bool LastOk = false;
        std::string LastResult; // "posted", or what failed ("HTTP 503", "no answer")
        int Waiting = 0;        // bulletins in its queue, the one under way included
        bool operator==(const TAccount&) const = default;
    };
    std::string Kind; // "desktop" or "headless"
    long long Pid = 0;
    long long StartedMs = 0;
    std::optional<TReport> LastReport;
    // Tobrel is to run a feed of its own (its switch is on and Feed.ini names
    // a road); off: the feed is left alone, switched off by choice or run by
    // someone else.
    bool FeedWanted = false;
    std::vector<TAccount> Accounts;

    bool operator==(const TRunningState&) const = default;
};

constexpr const char* RunningStateName = "tobrel.state";

std::string RunningStateToJson(const TRunningState& state);
// Nothing when text is not a state (error says why): not JSON, a field of
// the wrong type, a time neither 0 nor of the years 2000 to 9999, a count
// below 0, too many accounts.
std::optional<TRunningState> ParseRunningState(std::string_view text, std::string& error);

// Writes the state: at once the first time and when an account's last try
// turns from good to failed or back, otherwise at most once a second (Flush
// writes what waited). The writer is given, so tests need no files; a
// failed write is reported once through onError until a write succeeds.
class TRunningStateWriter {
  public:
    using TWrite = std::function<void(const std::string& bytes)>; // throws on failure
    using TError = std::function<void(const std::string& text)>;

    TRunningStateWriter(TWrite write, TError onError)
        : FWrite(std::move(write)), FOnError(std::move(onError)) {}

    void Update(const TRunningState& state, long long steadyMs);
    void Flush(long long steadyMs);
    bool Pending() const { return FPending; }
    long long FlushDueInMs(long long steadyMs) const;

  private:
    void WriteNow(long long steadyMs);

    TWrite FWrite;
    TError FOnError;
    TRunningState FCurrent;
    std::optional<TRunningState> FWritten;
    long long FLastWriteMs = 0;
    bool FPending = false;
    bool FFailing = false;
};

// The state file's writer on disk: atomically, mode 0600, not flushed to
// disk (it lives in the runtime folder and is rewritten on each change).
TRunningStateWriter::TWrite RunningStateFileWriter(const std::string& path);

} // namespace tobrel
