#include "feed/feed_status.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/atomic_file.h"
#include "common/comma_fields.h"
#include "common/jst_time.h"

namespace tobrel {

namespace {

constexpr long long WriteEveryMs = 1000;
// 2000-01-01 and 10000-01-01, 00:00 UTC.
constexpr long long FirstStatusTimeMs = 946684800000LL;
constexpr long long EndStatusTimeMs = 253402300800000LL;

const char* StateKey(TFeedStatus::TState state) {
    switch (state) {
    case TFeedStatus::fsConnecting:
        return "connecting";
    case TFeedStatus::fsConnected:
        return "connected";
    case TFeedStatus::fsWaiting:
        return "waiting";
    case TFeedStatus::fsStopped:
        break;
    }
    return "stopped";
}

constexpr const char* RoadStateKeys[] = {"connecting", "connected", "waiting", "refused"};
// A status file names at most this many roads (there are three).
constexpr std::size_t MostRoads = 8;

bool IsStatusTime(long long time) {
    return time == 0 || (time >= FirstStatusTimeMs && time < EndStatusTimeMs);
}

} // namespace

std::string FeedStatusToJson(const TFeedStatus& status) {
    nlohmann::json json{{"state", StateKey(status.State)},
                        {"source", status.Source},
                        {"pid", status.Pid},
                        {"lastMessage", status.LastMessageMs},
                        {"lastReport", status.LastReport},
                        {"lastError", status.LastError},
                        {"retryAt", status.RetryAtMs},
                        {"notice", status.Notice}};
    if (!status.Roads.empty()) {
        nlohmann::json roads = nlohmann::json::array();
        for (const TFeedStatus::TRoad& road : status.Roads)
            roads.push_back({{"road", road.Key},
                             {"name", road.Name},
                             {"state", RoadStateKeys[road.State]},
                             {"retryAt", road.RetryAtMs},
                             {"lastMessage", road.LastMessageMs},
                             {"error", road.Error}});
        json["roads"] = std::move(roads);
        json["lastRoad"] = status.LastRoad;
    }
    // Texts from a server may hold bytes that are not UTF-8: they are replaced.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::optional<TFeedStatus> ParseFeedStatus(std::string_view text, std::string& error) {
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    TFeedStatus status;
    auto text_ = [&](const char* key, std::string& target) {
        const auto it = json.find(key);
        if (it != json.end() && it->is_string())
            target = it->get<std::string>();
    };
    auto number = [&](const char* key, long long& target) {
        const auto it = json.find(key);
        if (it != json.end() && it->is_number_integer())
            target = it->get<long long>();
    };
    std::string state;
    text_("state", state);
    if (state == "connecting")
        status.State = TFeedStatus::fsConnecting;
    else if (state == "connected")
        status.State = TFeedStatus::fsConnected;
    else if (state == "waiting")
        status.State = TFeedStatus::fsWaiting;
    else if (state == "stopped")
        status.State = TFeedStatus::fsStopped;
    else {
        error = "no known state";
        return std::nullopt;
    }
    text_("source", status.Source);
    number("pid", status.Pid);
    number("lastMessage", status.LastMessageMs);
    text_("lastReport", status.LastReport);
    text_("lastError", status.LastError);
    number("retryAt", status.RetryAtMs);
    // A time is 0 (never) or one of the years 2000 to 9999: nothing else
    // is worked with, so no sum with it can overflow.
    for (const auto& [key, time] :
         {std::pair{"lastMessage", status.LastMessageMs}, std::pair{"retryAt", status.RetryAtMs}})
        if (!IsStatusTime(time)) {
            error = std::string(key) + " is not a time of the years 2000 to 9999";
            return std::nullopt;
        }
    text_("notice", status.Notice);
    text_("lastRoad", status.LastRoad);
    const auto roads = json.find("roads");
    if (roads != json.end() && roads->is_array()) {
        for (const nlohmann::json& item : *roads) {
            if (status.Roads.size() >= MostRoads || !item.is_object())
                break;
            TFeedStatus::TRoad road;
            road.Key = item.value("road", "");
            road.Name = item.value("name", "");
            const std::string state = item.value("state", "");
            const auto known = std::find(std::begin(RoadStateKeys), std::end(RoadStateKeys), state);
            if (known == std::end(RoadStateKeys) || road.Name.empty()) {
                error = "a road without a name or a known state";
                return std::nullopt;
            }
            road.State =
                static_cast<TFeedStatus::TRoad::TRoadState>(known - std::begin(RoadStateKeys));
            const auto time = [&](const char* key) {
                const auto it = item.find(key);
                return it != item.end() && it->is_number_integer() ? it->get<long long>() : 0LL;
            };
            road.RetryAtMs = time("retryAt");
            road.LastMessageMs = time("lastMessage");
            if (!IsStatusTime(road.RetryAtMs) || !IsStatusTime(road.LastMessageMs)) {
                error = "a road's time is not of the years 2000 to 9999";
                return std::nullopt;
            }
            const auto text = item.find("error");
            if (text != item.end() && text->is_string())
                road.Error = text->get<std::string>();
            status.Roads.push_back(std::move(road));
        }
    }
    return status;
}

namespace {

// The name of the information a line of type 6, 7, 61, 71 or 8 holds.
std::string InfoName(const std::vector<std::string>& fields) {
    static const std::vector<std::string> quakeKinds = {
        "震度速報", "震源に関する情報", "震源・震度に関する情報", "遠地地震に関する情報"};
    static const std::vector<std::string> tsunamiKinds = {"大津波警報", "津波警報", "津波注意報",
                                                          "津波予報", "津波警報・注意報の解除"};
    static const std::vector<std::string> observationKinds = {
        "各地の満潮時刻・津波到達予想時刻に関する情報", "津波観測に関する情報",
        "沖合の津波観測に関する情報"};
    static const std::vector<std::string> nankaiKinds = {"南海トラフ地震臨時情報",
                                                         "南海トラフ地震関連解説情報"};
    const std::string& type = fields[0];
    if (type == "61")
        return "長周期地震動に関する観測情報";
    const std::vector<std::string>& kinds = type == "6"    ? quakeKinds
                                            : type == "7"  ? tsunamiKinds
                                            : type == "71" ? observationKinds
                                                           : nankaiKinds;
    const int kind = fields[1].size() == 1 ? fields[1][0] - '0' : 0;
    if (kind >= 1 && kind <= static_cast<int>(kinds.size()))
        return kinds[static_cast<std::size_t>(kind) - 1];
    return type == "6" ? "地震情報" : type == "8" ? "南海トラフ地震に関連する情報" : "津波情報";
}

// The summary of information after the early warnings.
std::string InfoSummary(const std::vector<std::string>& fields) {
    const bool quake = fields[0] == "6";
    std::string text = InfoName(fields);
    if (fields[3] == "2")
        return text + " 取消";
    if ((quake || fields[0] == "61") && fields.size() > 13) {
        if (!fields[8].empty())
            text += " " + fields[8];
        if (!fields[13].empty())
            text += " 最大震度" + fields[13];
    }
    if (fields[0] == "61" && !fields[1].empty())
        text += " 長周期地震動階級" + fields[1];
    if (fields[0] == "8" && fields.size() > 7 && !fields[7].empty())
        text += "（" + fields[7] + "）";
    if (fields[3] == "1")
        text += " (訂正)";
    if (fields[2] == "1")
        text += " (訓練)";
    else if (fields[2] == "2")
        text += " (試験)";
    return text;
}

} // namespace

std::string ReportSummary(std::string_view recordLine) {
    const std::vector<std::string> fields = SplitCommaFields(recordLine);
    if (fields.size() >= 4 && (fields[0] == "6" || fields[0] == "7" || fields[0] == "61" ||
                               fields[0] == "71" || fields[0] == "8"))
        return InfoSummary(fields);
    if (fields.size() < 11 || fields[2].empty())
        return {};
    std::string text = "第" + fields[2] + "報";
    if (fields[0] == "3")
        return text + " キャンセル";
    if (fields[3] == "1")
        text += "(最終)";
    if (!fields[7].empty())
        text += " " + fields[7];
    if (!fields[10].empty())
        text += " M" + fields[10];
    if (fields[0] == "1")
        text += " (訓練)";
    else if (fields[0] == "2")
        text += " (試験)";
    return text;
}

std::string TicketErrorText(int code, const std::string& message) {
    switch (code) {
    case 401:
        return "API キーが拒否されました (401)";
    case 402:
        return "契約がありません (402)";
    case 403:
        return "API キーに必要な権限がありません (403)";
    case 429:
        return "受信元への接続が多すぎます (429)";
    case 0:
        return "受信元に届きません: " + message;
    default:
        return "受信元がエラーを返しました (" + std::to_string(code) + ")";
    }
}

std::string ConnectionErrorText(bool wasConnected, const std::string& reason) {
    static const struct {
        const char* Part;
        const char* Japanese;
    } known[] = {
        {"refused", "接続を拒否されました"},
        {"not found", "ホストが見つかりません"},
        {"closed", "相手が接続を閉じました"},
        {"timed out", "時間切れです"},
        {"unreachable", "ネットワークに届きません"},
        {"certificate", "TLS の証明書を確かめられません"},
        {"SSL", "TLS の接続に失敗しました"},
        {"TLS", "TLS の接続に失敗しました"},
    };
    std::string text = wasConnected ? "接続が切れました" : "接続できません";
    for (const auto& entry : known)
        if (reason.find(entry.Part) != std::string::npos) {
            text += std::string(": ") + entry.Japanese;
            return reason.empty() ? text : text + " (" + reason + ")";
        }
    return reason.empty() ? text : text + ": " + reason;
}

TFeedStatusView ViewFeedStatus(const TFeedStatus& status, long long nowMs) {
    TFeedStatusView view;
    switch (status.State) {
    case TFeedStatus::fsConnected:
        view.State = "接続中";
        break;
    case TFeedStatus::fsConnecting:
        view.State = "接続しています";
        break;
    case TFeedStatus::fsWaiting: {
        const long long left = std::max(0LL, (status.RetryAtMs - nowMs + 999) / 1000);
        view.State = "再接続待ち（あと " + std::to_string(left) + " 秒）";
        break;
    }
    case TFeedStatus::fsStopped:
        view.State = "停止中";
        break;
    }
    view.LastMessage = status.LastMessageMs > 0 ? FormatJstSlashTime(status.LastMessageMs) : "—";
    view.LastReport = status.LastReport.empty() ? "—" : status.LastReport;
    if (!status.LastReport.empty() && !status.LastRoad.empty())
        view.LastReport += "（" + status.LastRoad + "）";
    view.LastError = status.LastError;
    if (status.State == TFeedStatus::fsStopped)
        return view;
    view.Notice = status.Notice;
    bool p2pquake = false;
    for (const TFeedStatus::TRoad& road : status.Roads) {
        std::string line = road.Name + ": ";
        const long long left = std::max(0LL, (road.RetryAtMs - nowMs + 999) / 1000);
        switch (road.State) {
        case TFeedStatus::TRoad::rsConnected:
            line += "接続中";
            break;
        case TFeedStatus::TRoad::rsConnecting:
            line += "接続しています";
            break;
        case TFeedStatus::TRoad::rsWaiting:
            line += "再接続待ち（あと " + std::to_string(left) + " 秒）";
            break;
        case TFeedStatus::TRoad::rsRefused:
            line += "拒否されました";
            if (road.RetryAtMs > 0)
                line += "（あと " + std::to_string(left) + " 秒で再試行）";
            break;
        }
        line += "、最後の受信 " + (road.LastMessageMs > 0 ? FormatJstSlashTime(road.LastMessageMs) : "—");
        if (!road.Error.empty() && road.State != TFeedStatus::TRoad::rsConnected)
            line += "、" + road.Error;
        view.Roads.push_back(std::move(line));
        p2pquake = p2pquake || road.Key == "p2pquake";
    }
    if (p2pquake) {
        const std::string note =
            "P2P地震情報は緊急地震速報を届けません（地震情報と津波予報だけです）。";
        view.Notice = view.Notice.empty() ? note : view.Notice + "\n" + note;
    }
    return view;
}

namespace {

// The status file, at most 16 KiB of it; nothing when there is none.
std::optional<std::string> ReadStatusFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text(16384, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

} // namespace

TFeedStatusView ReadFeedStatusView(const std::string& path, long long nowMs, bool feedRuns) {
    TFeedStatus stopped;
    stopped.State = TFeedStatus::fsStopped;
    const std::optional<std::string> text = ReadStatusFile(path);
    if (!text)
        return ViewFeedStatus(stopped, nowMs);
    std::string error;
    std::optional<TFeedStatus> status = ParseFeedStatus(*text, error);
    if (!status) {
        TFeedStatusView view = ViewFeedStatus(stopped, nowMs);
        view.LastError = "状態ファイルを読めません: " + error;
        return view;
    }
    if (status->State != TFeedStatus::fsStopped && !feedRuns)
        status->State = TFeedStatus::fsStopped;
    return ViewFeedStatus(*status, nowMs);
}

void TFeedStatusWriter::Update(const TFeedStatus& status, long long steadyMs) {
    const bool stateChanged = status.State != FCurrent.State || !FWritten;
    FCurrent = status;
    if (FWritten && *FWritten == status)
        return;
    if (stateChanged || steadyMs - FLastWriteMs >= WriteEveryMs)
        WriteNow(steadyMs);
    else
        FPending = true;
}

long long TFeedStatusWriter::FlushDueInMs(long long steadyMs) const {
    return std::max(0LL, FLastWriteMs + WriteEveryMs - steadyMs);
}

void TFeedStatusWriter::Flush(long long steadyMs) {
    if (FPending && steadyMs - FLastWriteMs >= WriteEveryMs)
        WriteNow(steadyMs);
}

void TFeedStatusWriter::WriteNow(long long steadyMs) {
    FPending = false;
    FLastWriteMs = steadyMs;
    try {
        FWrite(FeedStatusToJson(FCurrent));
        FWritten = FCurrent;
        FFailing = false;
    } catch (const std::exception& e) {
        if (!FFailing && FOnError)
            FOnError(std::string("the status file cannot be written: ") + e.what());
        FFailing = true;
    }
}

TFeedStatusWriter::TWrite StatusFileWriter(const std::string& path) {
    // Rewritten within a second, in the runtime folder: not worth a flush.
    return [path](const std::string& bytes) { WriteFileAtomically(path, bytes, 0600, false); };
}

} // namespace tobrel
