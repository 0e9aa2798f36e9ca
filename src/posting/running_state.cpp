#include "posting/running_state.h"

#include <algorithm>
#include <exception>

#include <nlohmann/json.hpp>

#include "common/atomic_file.h"

namespace tobrel {

namespace {

// Changes of one try's outcome or of a queue come this close together while
// a report goes out: written at most this often.
constexpr long long WriteEveryMs = 1000;
// 2000-01-01 and 10000-01-01, 00:00 UTC.
constexpr long long EarliestMs = 946684800000LL;
constexpr long long LatestMs = 253402300800000LL;
// More accounts than anyone keeps: a state claiming more is not ours.
constexpr std::size_t MostAccounts = 1000;
constexpr int Version = 1;

bool IsStateTime(long long ms) {
    return ms == 0 || (ms >= EarliestMs && ms < LatestMs);
}

// Reads one field of an object strictly: absent leaves the target as it is,
// present of another type is an error.
class TFieldReader {
  public:
    TFieldReader(const nlohmann::json& object, std::string& error, std::string where)
        : FObject(object), FError(error), FWhere(std::move(where)) {}

    bool Text(const char* key, std::string& target) {
        const auto it = FObject.find(key);
        if (it == FObject.end())
            return true;
        if (!it->is_string())
            return Fail(key, "is not a text");
        target = it->get<std::string>();
        return true;
    }
    bool Flag(const char* key, bool& target) {
        const auto it = FObject.find(key);
        if (it == FObject.end())
            return true;
        if (!it->is_boolean())
            return Fail(key, "is not true or false");
        target = it->get<bool>();
        return true;
    }
    bool Time(const char* key, long long& target) {
        const auto it = FObject.find(key);
        if (it == FObject.end())
            return true;
        if (!it->is_number_integer() || !IsStateTime(it->get<long long>()))
            return Fail(key, "is not a time of the years 2000 to 9999");
        target = it->get<long long>();
        return true;
    }
    bool Count(const char* key, long long& target, long long most) {
        const auto it = FObject.find(key);
        if (it == FObject.end())
            return true;
        if (!it->is_number_integer() || it->get<long long>() < 0 || it->get<long long>() > most)
            return Fail(key, "is not a count");
        target = it->get<long long>();
        return true;
    }

  private:
    bool Fail(const char* key, const char* what) {
        FError = FWhere + key + " " + what;
        return false;
    }

    const nlohmann::json& FObject;
    std::string& FError;
    std::string FWhere;
};

} // namespace

std::string RunningStateToJson(const TRunningState& state) {
    nlohmann::json json{{"version", Version},
                        {"kind", state.Kind},
                        {"pid", state.Pid},
                        {"started", state.StartedMs},
                        {"feedWanted", state.FeedWanted}};
    if (state.LastReport)
        json["lastReport"] = {{"eventId", state.LastReport->EventId},
                              {"number", state.LastReport->Number},
                              {"summary", state.LastReport->Summary},
                              {"taken", state.LastReport->TakenMs}};
    nlohmann::json accounts = nlohmann::json::array();
    for (const TRunningState::TAccount& account : state.Accounts)
        accounts.push_back({{"section", account.Section},
                            {"service", account.Service},
                            {"enabled", account.Enabled},
                            {"lastTry", account.LastTryMs},
                            {"lastOk", account.LastOk},
                            {"lastResult", account.LastResult},
                            {"waiting", account.Waiting}});
    json["accounts"] = std::move(accounts);
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::optional<TRunningState> ParseRunningState(std::string_view text, std::string& error) {
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    const auto version = json.find("version");
    if (version == json.end() || !version->is_number_integer() ||
        version->get<long long>() != Version) {
        error = "not a state of this version";
        return std::nullopt;
    }
    TRunningState state;
    TFieldReader top(json, error, "");
    if (!top.Text("kind", state.Kind) || !top.Count("pid", state.Pid, 1LL << 40) ||
        !top.Time("started", state.StartedMs) || !top.Flag("feedWanted", state.FeedWanted))
        return std::nullopt;
    const auto report = json.find("lastReport");
    if (report != json.end() && !report->is_null()) {
        if (!report->is_object()) {
            error = "lastReport is not an object";
            return std::nullopt;
        }
        TRunningState::TReport taken;
        TFieldReader fields(*report, error, "lastReport.");
        if (!fields.Text("eventId", taken.EventId) || !fields.Text("number", taken.Number) ||
            !fields.Text("summary", taken.Summary) || !fields.Time("taken", taken.TakenMs))
            return std::nullopt;
        state.LastReport = std::move(taken);
    }
    const auto accounts = json.find("accounts");
    if (accounts != json.end()) {
        if (!accounts->is_array() || accounts->size() > MostAccounts) {
            error = "accounts is not a list of at most 1000";
            return std::nullopt;
        }
        for (const nlohmann::json& item : *accounts) {
            if (!item.is_object()) {
                error = "an account is not an object";
                return std::nullopt;
            }
            TRunningState::TAccount account;
            long long waiting = 0;
            TFieldReader fields(item, error, "account.");
            if (!fields.Text("section", account.Section) ||
                !fields.Text("service", account.Service) ||
                !fields.Flag("enabled", account.Enabled) ||
                !fields.Time("lastTry", account.LastTryMs) ||
                !fields.Flag("lastOk", account.LastOk) ||
                !fields.Text("lastResult", account.LastResult) ||
                !fields.Count("waiting", waiting, 1000000))
                return std::nullopt;
            if (account.Section.empty()) {
                error = "an account without a section";
                return std::nullopt;
            }
            account.Waiting = static_cast<int>(waiting);
            state.Accounts.push_back(std::move(account));
        }
    }
    return state;
}

void TRunningStateWriter::Update(const TRunningState& state, long long steadyMs) {
    auto failing = [](const TRunningState& s) {
        std::vector<std::string> names;
        for (const TRunningState::TAccount& account : s.Accounts)
            if (account.LastTryMs != 0 && !account.LastOk)
                names.push_back(account.Section);
        return names;
    };
    const bool turned = !FWritten || failing(state) != failing(*FWritten) ||
                        state.LastReport != FWritten->LastReport;
    FCurrent = state;
    if (FWritten && *FWritten == state) {
        FPending = false;
        return;
    }
    if (turned || steadyMs - FLastWriteMs >= WriteEveryMs)
        WriteNow(steadyMs);
    else
        FPending = true;
}

long long TRunningStateWriter::FlushDueInMs(long long steadyMs) const {
    return std::max(0LL, FLastWriteMs + WriteEveryMs - steadyMs);
}

void TRunningStateWriter::Flush(long long steadyMs) {
    if (FPending && steadyMs - FLastWriteMs >= WriteEveryMs)
        WriteNow(steadyMs);
}

void TRunningStateWriter::WriteNow(long long steadyMs) {
    FPending = false;
    FLastWriteMs = steadyMs;
    try {
        FWrite(RunningStateToJson(FCurrent));
        FWritten = FCurrent;
        FFailing = false;
    } catch (const std::exception& e) {
        if (!FFailing && FOnError)
            FOnError(std::string("the state file cannot be written: ") + e.what());
        FFailing = true;
    }
}

TRunningStateWriter::TWrite RunningStateFileWriter(const std::string& path) {
    return [path](const std::string& bytes) { WriteFileAtomically(path, bytes, 0600, false); };
}

} // namespace tobrel
