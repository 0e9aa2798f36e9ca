#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bluesky_stand_in.h"
#include "child_process.h"
#include "mastodon_stand_in.h"
#include "misskey_stand_in.h"
#include "temp_folder.h"
#include "test_service.h"

namespace tobrel::test {

// Looks every `every` until predicate holds (true) or timeout has passed (false).
template <typename Predicate>
bool WaitFor(std::chrono::milliseconds timeout, Predicate predicate,
             std::chrono::milliseconds every = std::chrono::milliseconds(20)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(every);
    }
    return true;
}

// The EEW sample record the sibling feeds, and the status text it becomes
// with the default template (the first line carries the time of composing).
inline constexpr const char* SampleEewLine =
    "0,20140413181612,7,1,20140413181702,20140413224802,20140413224902,福島県沖,289,"
    "37.30N 141.20E,5.1,60,1.8,3,80.5,153.2,0,123456789,正常,0001,98";
inline constexpr const char* SampleStatusAfterFirstLine =
    "第7報(終)　3地域に警報\r\n"
    "発生：22:49:02\r\n"
    "震源：福島県沖　37.30N 141.20E　60km\r\n"
    "規模：M5.1　最大3\r\n"
    "予想：1.8　到達　-";

// The sample record as report `number` of `quake`, not the final one.
std::string SampleRecordOfReport(const std::string& quake, int number);

// Writes a Tobrel.ini at iniPath with the service's tokens and "Service"
// keys, and the EEW template when one is given.
void WriteServiceSettings(TTestService& service, const std::string& iniPath,
                          const std::string& eewTemplate = {});

// One program folder with a copy of the real tobrel binary, its own runtime
// folder, and a Tobrel.ini that points the "Service" keys and the tokens at a
// local test service. The stand-in sibling and the program run as processes,
// both with that runtime folder, so the block, the socket and the lock are
// this set-up's own.
class TEndToEnd {
public:
    // service: a test service shared with another set-up; none: one of its own.
    explicit TEndToEnd(std::shared_ptr<TTestService> service = nullptr);

    TTestService& Service() { return *FService; }
    const std::string& Folder() const { return FFolder.Path(); }
    std::string File(const std::string& name) const { return FFolder.File(name); }
    std::string SocketPath() const;
    std::string BlockPath() const;

    // Writes Tobrel.ini with tokens and "Service" keys, and the EEW template
    // when one is given.
    void WriteSettings(const std::string& eewTemplate = {});
    // One more key in Tobrel.ini (after WriteSettings).
    void WriteSetting(const std::string& section, const std::string& key, const std::string& value);
    // Misskey, Mastodon and Bluesky switched on in Tobrel.ini, each pointing
    // at its stand-in on this set-up's service (after WriteSettings).
    void WriteFurtherDestinations(const TMisskeyStandIn& misskey, const TMastodonStandIn& mastodon,
                                  const TBlueskyStandIn& bluesky);
    // The picture the sample record names, as the sibling leaves it.
    std::string WriteSampleImage();
    // Picture Img<number>.png, its bytes telling it from the others.
    std::string WritePicture(const std::string& number);

    // The stand-in sibling, reading commands from its standard input; returns
    // once its shared block exists.
    TChildProcess& StartSibling();
    // The program; ready once its message socket exists (WaitReady).
    std::unique_ptr<TChildProcess> StartProgram(const std::vector<std::string>& args = {});
    bool WaitReady(std::chrono::milliseconds timeout);

    // Waits until the service holds at least count status posts (of either
    // API, accepted or not).
    bool WaitForPosts(std::size_t count, std::chrono::milliseconds timeout);
    std::vector<TReceivedRequest> Posts();

    // X's status posts (either API) and each further destination's posts
    // number at least count.
    bool EveryDestinationHolds(const TMisskeyStandIn& misskey, const TMastodonStandIn& mastodon,
                               const TBlueskyStandIn& bluesky, std::size_t count);

private:
    TTempFolder FFolder;
    std::string FRuntime;
    std::shared_ptr<TTestService> FService;
    std::unique_ptr<TChildProcess> FSibling;
};

} // namespace tobrel::test
