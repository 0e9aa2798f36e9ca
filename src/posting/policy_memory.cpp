// What the posting policy remembers of its quakes, written out and read back,
// so that a program started again goes on with the quakes it was posting:
// the information of a quake replies in the warning's chain after a restart.
#include "posting/policy_memory.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "common/log_files.h"
#include "common/program_folder.h"
#include "common/atomic_file.h"
#include "twitter/x_wire.h"

namespace tobrel {

namespace {

using nlohmann::json;

json PostJson(const TPostRef& post) {
    return json{{"id", post.Id}, {"cid", post.Cid}};
}

TPostRef PostFrom(const json& value) {
    TPostRef post;
    if (value.is_object()) {
        post.Id = value.value("id", "");
        post.Cid = value.value("cid", "");
    }
    return post;
}

// What "変化のあった報だけ" compares with of a report posted.
json ReportJson(const std::optional<TQuakeReport>& report) {
    if (!report)
        return nullptr;
    return {{"number", report->Number},
            {"epicentre", report->Epicentre},
            {"magnitude", report->MagnitudeTenths ? json(*report->MagnitudeTenths) : json()},
            {"maxIntensity", report->MaxIntensity},
            {"warnedAreas", report->WarnedAreas},
            {"infoKind", report->InfoKind},
            {"reportTime", report->ReportTime},
            {"tsunamiAreas", report->TsunamiAreas}};
}

// The report back, of the source of the place it was kept in; a file from
// before the reports were kept has none.
std::optional<TQuakeReport> ReportFrom(const json& holder, const char* name, TReportSource source) {
    if (!holder.contains(name) || holder.at(name).is_null())
        return std::nullopt;
    const json& value = holder.at(name);
    TQuakeReport report;
    report.Source = source;
    report.Number = value.at("number").get<std::string>();
    report.Epicentre = value.at("epicentre").get<std::string>();
    if (!value.at("magnitude").is_null())
        report.MagnitudeTenths = value.at("magnitude").get<int>();
    report.MaxIntensity = value.at("maxIntensity").get<std::string>();
    report.WarnedAreas = value.at("warnedAreas").get<std::size_t>();
    report.InfoKind = value.at("infoKind").get<int>();
    report.ReportTime = value.at("reportTime").get<std::string>();
    report.TsunamiAreas = value.at("tsunamiAreas").get<std::string>();
    return report;
}

bool Starts(const std::string& text, const char* start) {
    return text.rfind(start, 0) == 0;
}

// The file of this form keeps each destination by its name and what it posts
// to, and the times in UTC; one without it kept names alone and local times.
constexpr int FileForm = 2;

using std::chrono::milliseconds;

std::int64_t UnixMilliseconds(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<milliseconds>(time.time_since_epoch()).count();
}

} // namespace

std::string TPostingPolicy::MemoryText() const {
    json quakes = json::array();
    const TBootClock::time_point boot = FBootNow();
    const std::int64_t utc = UnixMilliseconds(FUtcNow());
    const TDateTime local = FClock();
    for (const auto& [key, memory] : FQuakes) {
        if (Find(key) == nullptr)
            continue;
        // Its last record this long ago, on the clock that does not jump.
        const std::int64_t age =
            std::max<std::int64_t>(0, std::chrono::duration_cast<milliseconds>(
                                          boot - memory.LastRecord).count());
        json destinations = json::object();
        for (const auto& [name, on] : memory.Destinations) {
            json parts = json::object();
            bool quakeInfo = false;
            bool tsunamiInfo = false;
            for (const auto& [part, state] : on.Parts) {
                parts[part] = PostStateName(state.State());
                quakeInfo = quakeInfo || (Starts(part, "quake:") && state.Went());
                tsunamiInfo = tsunamiInfo || (part == "tsunami" && state.Went());
            }
            // "posted" and the two "…InfoSent" are what a program of before
            // the parts' states reads.
            destinations[name] = {{"posted", on.Whole().MayBeThere()},
                                  {"quakeInfoSent", quakeInfo},
                                  {"tsunamiInfoSent", tsunamiInfo},
                                  {"parts", std::move(parts)},
                                  {"highest", ReportJson(on.Highest)},
                                  {"highestIntensity", on.HighestIntensity},
                                  {"lastQuakeInfo", ReportJson(on.LastQuakeInfo)},
                                  {"lastTsunamiInfo", ReportJson(on.LastTsunamiInfo)},
                                  {"root", PostJson(on.Chain.Root)},
                                  {"parent", PostJson(on.Chain.Parent)}};
        }
        // "lastRecord", the local time, is what a program of before the
        // UTC times reads.
        quakes.push_back({{"key", key},
                          {"lastRecordUtc", utc - age},
                          {"lastRecord", local - static_cast<double>(age) / 86'400'000.0},
                          {"information", memory.Information},
                          {"postedDay", memory.PostedDay},
                          {"taken", memory.Taken},
                          {"newest", memory.Newest},
                          {"destinations", std::move(destinations)}});
    }
    // Each destination's posts of the day, for its daily limit (of today
    // only: an account's places of before are not kept for ever).
    json daily = json::object();
    const std::string today = Today();
    for (const auto& [name, day] : FDaily)
        if (day.Day == today)
            daily[name] = {{"day", day.Day}, {"count", day.Count}};
    json root{{"form", FileForm}, {"quakes", std::move(quakes)}};
    if (!daily.empty())
        root["daily"] = std::move(daily);
    return root.dump();
}

std::string TPostingPolicy::RestoreMemory(const std::string& text) {
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object() || !root.contains("quakes") ||
        !root["quakes"].is_array())
        return "not the remembered quakes' JSON";
    try {
        // Written when a destination's memory belonged to its name alone.
        const bool byName = !root.contains("form");
        const TBootClock::time_point boot = FBootNow();
        const std::int64_t utc = UnixMilliseconds(FUtcNow());
        const TDateTime local = FClock();
        std::map<std::string, TQuakeMemory> restored;
        for (const json& quake : root["quakes"]) {
            TQuakeMemory memory;
            memory.Information = quake.at("information").get<bool>();
            // How long ago its last record came, in UTC (or, as written
            // before, on the local clock); a time to come counts as now.
            const std::int64_t span =
                std::chrono::duration_cast<milliseconds>(MemorySpan(memory)).count();
            std::int64_t age = 0;
            if (quake.contains("lastRecordUtc")) {
                const json& last = quake.at("lastRecordUtc");
                if (!last.is_number_integer())
                    throw std::invalid_argument("lastRecordUtc is not a whole number");
                const auto at = last.get<std::int64_t>();
                age = at > utc ? 0 : at < utc - span ? span + 1 : utc - at;
            } else {
                const double days = local - quake.at("lastRecord").get<double>();
                const double since = std::max(0.0, days * 86'400'000.0);
                age = since <= static_cast<double>(span) ? std::llround(since) : span + 1;
            }
            memory.LastRecord = boot - milliseconds(std::min(age, span + 1));
            memory.PostedDay = quake.at("postedDay").get<std::string>();
            memory.Taken = quake.at("taken").get<std::set<std::string>>();
            if (quake.contains("newest"))
                memory.Newest = quake.at("newest").get<std::map<std::string, long>>();
            for (const auto& [name, value] : quake.at("destinations").items()) {
                TOnDestination on;
                if (value.contains("parts")) {
                    for (const auto& [part, state] : value.at("parts").items()) {
                        const auto named = PostStateNamed(state.get<std::string>());
                        if (!named)
                            throw std::invalid_argument("no such state: " + state.get<std::string>());
                        on.Parts[part] = TQuakeState::Restored(*named);
                    }
                } else {
                    // Written before the parts' states were kept: a report
                    // was posted, and information went out, perhaps.
                    if (value.at("posted").get<bool>())
                        on.Parts["warning"] = TQuakeState::Restored(TPostState::psPosted);
                    if (value.at("quakeInfoSent").get<bool>())
                        for (const char* part : {"quake:0", "quake:1", "quake:2", "quake:3"})
                            on.Parts[part] = TQuakeState::Restored(TPostState::psMayHavePosted);
                    if (value.at("tsunamiInfoSent").get<bool>())
                        on.Parts["tsunami"] = TQuakeState::Restored(TPostState::psMayHavePosted);
                }
                on.Highest = ReportFrom(value, "highest", TReportSource::rsWarning);
                on.HighestIntensity = value.value("highestIntensity", 0);
                on.LastQuakeInfo = ReportFrom(value, "lastQuakeInfo", TReportSource::rsQuakeInfo);
                on.LastTsunamiInfo =
                    ReportFrom(value, "lastTsunamiInfo", TReportSource::rsTsunamiInfo);
                on.Chain.Root = PostFrom(value.at("root"));
                on.Chain.Parent = PostFrom(value.at("parent"));
                const std::string key = byName ? KeyOf(name) : name;
                if (key != name) {
                    // Kept by a name that now posts to a place of its own:
                    // that may not be where the chain and the reports are.
                    on.Highest.reset();
                    on.HighestIntensity = 0;
                    on.LastQuakeInfo.reset();
                    on.LastTsunamiInfo.reset();
                    on.Chain = {};
                }
                memory.Destinations.emplace(key, std::move(on));
            }
            restored.emplace(quake.at("key").get<std::string>(), std::move(memory));
        }
        std::map<std::string, TDaily> daily;
        if (root.contains("daily")) {
            for (const auto& [name, value] : root.at("daily").items()) {
                TDaily day;
                day.Day = value.at("day").get<std::string>();
                day.Count = value.at("count").get<int>();
                if (day.Count < 0)
                    throw std::invalid_argument("a count below 0: " + name);
                daily.emplace(byName ? KeyOf(name) : name, std::move(day));
            }
        } else {
            // Written when the day's bulletins were counted for all
            // destinations together (or before any post was counted, when
            // that count is none): it holds for each today.
            FSeedDay = Today();
            FSeedCount = TodayCount();
        }
        for (auto& [key, memory] : restored)
            FQuakes.emplace(key, std::move(memory)); // a quake with records now keeps them
        for (auto& [name, day] : daily)
            if (FDaily[name].Day.empty()) {
                FDaily[name].Day = std::move(day.Day);
                FDaily[name].Count = day.Count;
            }
    } catch (const json::exception& e) {
        return std::string("a quake's entry is not as written: ") + e.what();
    } catch (const std::invalid_argument& e) {
        return std::string("a quake's entry is not as written: ") + e.what();
    }
    Forget();
    return {};
}

void RestorePolicyMemory(TPostingPolicy& policy) {
    const std::string path = ProgramFolders().LogFolder() + "/" + QuakeMemoryName;
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return;
    std::string problem;
    try {
        problem = policy.RestoreMemory(xwire::ReadWholeFile(path));
    } catch (const std::exception& e) {
        problem = e.what();
    }
    if (!problem.empty())
        WriteErrorLog("PostingPolicy", path + ": " + problem +
                                           "; the quakes before this start are not remembered");
}

void SavePolicyMemory(const TPostingPolicy& policy) {
    try {
        // Rewritten after every post: renamed into place, not flushed each time.
        WriteFileAtomically(InLogFolder(QuakeMemoryName), policy.MemoryText(), 0600, false);
    } catch (const std::exception& e) {
        WriteErrorLog("PostingPolicy", std::string(QuakeMemoryName) + ": " + e.what());
    }
}

} // namespace tobrel
