#include "cli/status_command.h"

#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/jst_time.h"
#include "feed/feed_lock.h"
#include "feed/feed_status.h"
#include "link/instance_lock.h"
#include "posting/running_state.h"

namespace tobrel {

namespace {

constexpr int AllWell = 0;
constexpr int Trouble = 1;
constexpr int NotRunning = 2;
// A state or status file larger than this is not one the programs wrote.
constexpr std::size_t LargestFile = 1 << 20;

// The file's bytes; nothing when it cannot be read or is too large.
std::optional<std::string> ReadSmallFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string bytes;
    char buffer[4096];
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(file.gcount()));
        if (bytes.size() > LargestFile)
            return std::nullopt;
    }
    return bytes;
}

// "yyyy/mm/dd hh:nn:ss" in JST, "—" for never.
std::string JstText(long long ms) {
    return ms == 0 ? "—" : FormatJstSlashTime(ms);
}

// ISO 8601 in UTC; null for never.
nlohmann::json IsoTime(long long ms) {
    if (ms == 0)
        return nullptr;
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    if (gmtime_r(&seconds, &utc) == nullptr)
        return nullptr;
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

const char* FeedStateKey(TFeedStatus::TState state) {
    switch (state) {
    case TFeedStatus::fsConnected:
        return "connected";
    case TFeedStatus::fsConnecting:
        return "connecting";
    case TFeedStatus::fsWaiting:
        return "waiting";
    case TFeedStatus::fsStopped:
        break;
    }
    return "stopped";
}

// The feed as its lock and status file show it, and whether it is down for
// a Tobrel that is to run it.
struct TFeedView {
    bool Wanted = false;
    bool Running = false;
    std::optional<TFeedStatus> Status;
    bool Down = false;
    std::string Text;
};

TFeedView LookAtFeed(const std::string& runtimeFolder, bool wanted, long long nowMs) {
    TFeedView view;
    view.Wanted = wanted;
    std::string error;
    view.Running = FeedLockState(runtimeFolder, error) == flsHeld;
    if (view.Running)
        if (const auto bytes = ReadSmallFile(runtimeFolder + "/" + FeedStatusName))
            view.Status = ParseFeedStatus(*bytes, error);
    const bool working = view.Running && view.Status &&
                         view.Status->State != TFeedStatus::fsStopped &&
                         view.Status->State != TFeedStatus::fsWaiting;
    view.Down = wanted && !working;
    if (view.Running) {
        const TFeedStatusView shown = view.Status ? ViewFeedStatus(*view.Status, nowMs)
                                                  : TFeedStatusView{"状態不明", {}, {}, {}, {}, {}};
        view.Text = shown.State;
        if (view.Status && !view.Status->Source.empty())
            view.Text += " (" + view.Status->Source + ")";
        if (!shown.LastError.empty())
            view.Text += ": " + shown.LastError;
    } else {
        view.Text = wanted ? "down: no tobrel-feed runs" : "switched off";
    }
    if (!wanted && view.Running)
        view.Text += " (not run by Tobrel)";
    return view;
}

bool AccountFailed(const TRunningState::TAccount& account) {
    return account.Enabled && account.LastTryMs != 0 && !account.LastOk;
}

void PrintText(const TRunningState& state, const TFeedView& feed, std::ostream& out) {
    out << "Tobrel: running (" << (state.Kind.empty() ? "?" : state.Kind) << ", pid " << state.Pid
        << ") since " << JstText(state.StartedMs) << "\n";
    if (state.LastReport)
        out << "last report: " << state.LastReport->EventId << " 第" << state.LastReport->Number
            << "報 (" << state.LastReport->Summary << ") taken "
            << JstText(state.LastReport->TakenMs) << "\n";
    else
        out << "last report: none since the start\n";
    out << "feed: " << feed.Text << "\n";
    for (const TRunningState::TAccount& account : state.Accounts) {
        out << account.Section << "\t" << (account.Enabled ? "on" : "off") << "\t";
        if (account.LastTryMs == 0)
            out << "no post yet";
        else
            out << "last post " << JstText(account.LastTryMs) << " "
                << (account.LastOk ? "posted" : "failed: " + account.LastResult);
        out << "\twaiting " << account.Waiting << "\n";
    }
}

void PrintJson(const TRunningState& state, const TFeedView& feed, int status, std::ostream& out) {
    nlohmann::json json{{"running", true},
                        {"kind", state.Kind},
                        {"pid", state.Pid},
                        {"started", state.StartedMs},
                        {"startedAt", IsoTime(state.StartedMs)},
                        {"status", status}};
    json["lastReport"] = nullptr;
    if (state.LastReport)
        json["lastReport"] = {{"eventId", state.LastReport->EventId},
                              {"number", state.LastReport->Number},
                              {"summary", state.LastReport->Summary},
                              {"taken", state.LastReport->TakenMs},
                              {"takenAt", IsoTime(state.LastReport->TakenMs)}};
    nlohmann::json feedJson{{"wanted", feed.Wanted},
                            {"running", feed.Running},
                            {"down", feed.Down},
                            {"text", feed.Text}};
    feedJson["state"] = feed.Status ? FeedStateKey(feed.Status->State) : "none";
    if (feed.Status) {
        feedJson["source"] = feed.Status->Source;
        feedJson["lastMessage"] = feed.Status->LastMessageMs;
        feedJson["lastError"] = feed.Status->LastError;
    }
    json["feed"] = std::move(feedJson);
    nlohmann::json accounts = nlohmann::json::array();
    for (const TRunningState::TAccount& account : state.Accounts) {
        nlohmann::json item{{"section", account.Section},
                            {"service", account.Service},
                            {"enabled", account.Enabled},
                            {"waiting", account.Waiting},
                            {"failed", AccountFailed(account)}};
        item["lastPost"] = nullptr;
        if (account.LastTryMs != 0)
            item["lastPost"] = {{"at", account.LastTryMs},
                                {"atText", IsoTime(account.LastTryMs)},
                                {"ok", account.LastOk},
                                {"result", account.LastResult}};
        accounts.push_back(std::move(item));
    }
    json["accounts"] = std::move(accounts);
    out << json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

} // namespace

int StatusCommand(const std::string& runtimeFolder, bool json, std::ostream& out, std::ostream& err,
                  long long nowMs) {
    auto notRunning = [&](const std::string& why) {
        if (json)
            out << nlohmann::json{{"running", false}, {"status", NotRunning}, {"reason", why}}.dump(
                       2)
                << "\n";
        else
            out << "Tobrel: not running (" << why << ")\n";
        return NotRunning;
    };
    if (runtimeFolder.empty())
        return notRunning("no runtime folder (XDG_RUNTIME_DIR)");
    if (!TInstanceLock::HeldNow(runtimeFolder))
        return notRunning("no Tobrel holds the lock in " + runtimeFolder);

    const std::string path = runtimeFolder + std::string("/") + RunningStateName;
    std::string error = "cannot be read";
    std::optional<TRunningState> state;
    if (const auto bytes = ReadSmallFile(path))
        state = ParseRunningState(*bytes, error);
    if (!state) {
        const std::string owner = TInstanceLock::ReadOwner(runtimeFolder);
        err << "tobrel: a Tobrel runs" << (owner.empty() ? std::string() : " (" + owner + ")")
            << " but its state " << path << " " << error
            << " (it may be starting, or of an older version)\n";
        if (json)
            out << nlohmann::json{{"running", true}, {"status", Trouble}, {"reason", error}}.dump(2)
                << "\n";
        return Trouble;
    }
    const TFeedView feed = LookAtFeed(runtimeFolder, state->FeedWanted, nowMs);
    int status = feed.Down ? Trouble : AllWell;
    for (const TRunningState::TAccount& account : state->Accounts)
        if (AccountFailed(account))
            status = Trouble;
    if (json)
        PrintJson(*state, feed, status, out);
    else
        PrintText(*state, feed, out);
    return status;
}

} // namespace tobrel
