// What the posting policy remembers of its quakes, written out and read back,
// so that a program started again goes on with the quakes it was posting:
// the information of a quake replies in the warning's chain after a restart.
#include "posting/policy_memory.h"

#include <exception>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "common/log_files.h"
#include "common/program_folder.h"
#include "settings/atomic_file.h"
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

} // namespace

std::string TPostingPolicy::MemoryText() const {
    json quakes = json::array();
    for (const auto& [key, memory] : FQuakes) {
        if (Find(key) == nullptr)
            continue;
        json destinations = json::object();
        for (const auto& [name, on] : memory.Destinations)
            destinations[name] = {{"posted", on.Posted},
                                  {"quakeInfoSent", on.QuakeInfoSent},
                                  {"tsunamiInfoSent", on.TsunamiInfoSent},
                                  {"root", PostJson(on.Chain.Root)},
                                  {"parent", PostJson(on.Chain.Parent)}};
        quakes.push_back({{"key", key},
                          {"lastRecord", memory.LastRecord},
                          {"information", memory.Information},
                          {"postedDay", memory.PostedDay},
                          {"taken", memory.Taken},
                          {"destinations", std::move(destinations)}});
    }
    return json{{"quakes", std::move(quakes)}}.dump();
}

std::string TPostingPolicy::RestoreMemory(const std::string& text) {
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object() || !root.contains("quakes") ||
        !root["quakes"].is_array())
        return "not the remembered quakes' JSON";
    try {
        std::map<std::string, TQuakeMemory> restored;
        for (const json& quake : root["quakes"]) {
            TQuakeMemory memory;
            memory.LastRecord = quake.at("lastRecord").get<double>();
            memory.Information = quake.at("information").get<bool>();
            memory.PostedDay = quake.at("postedDay").get<std::string>();
            memory.Taken = quake.at("taken").get<std::set<std::string>>();
            for (const auto& [name, value] : quake.at("destinations").items()) {
                TOnDestination& on = memory.Destinations[name];
                on.Posted = value.at("posted").get<bool>();
                on.QuakeInfoSent = value.at("quakeInfoSent").get<bool>();
                on.TsunamiInfoSent = value.at("tsunamiInfoSent").get<bool>();
                on.Chain.Root = PostFrom(value.at("root"));
                on.Chain.Parent = PostFrom(value.at("parent"));
            }
            restored.emplace(quake.at("key").get<std::string>(), std::move(memory));
        }
        for (auto& [key, memory] : restored)
            FQuakes.emplace(key, std::move(memory)); // a quake with records now keeps them
    } catch (const json::exception& e) {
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
