#include "e2e_harness.h"

#include <filesystem>
#include <thread>

#include <sys/stat.h>

#include "link/link_protocol.h"
#include "link/mmfile_string_list.h"
#include "settings/ini_file.h"
#include "settings/service_settings.h"

namespace tobrel::test {

namespace fs = std::filesystem;

std::string SampleRecordOfReport(const std::string& quake, int number) {
    std::vector<std::string> fields;
    std::string line = SampleEewLine;
    for (std::size_t comma; (comma = line.find(',')) != std::string::npos;) {
        fields.push_back(line.substr(0, comma));
        line.erase(0, comma + 1);
    }
    fields.push_back(line);
    fields[1] = quake;
    fields[2] = std::to_string(number);
    fields[3] = "0";
    std::string record;
    for (const std::string& field : fields)
        record += (record.empty() ? "" : ",") + field;
    return record;
}

namespace {

// How often the harness looks while a program starts or posts.
constexpr std::chrono::milliseconds Briefly{5};

bool IsStatusPost(const TReceivedRequest& request) {
    return request.Method == "POST" && (request.Path == "/1.1/statuses/update.json" ||
                                        request.Path == "/1.1/statuses/update_with_media.json" ||
                                        request.Path == "/2/tweets");
}

} // namespace

TEndToEnd::TEndToEnd(std::shared_ptr<TTestService> service) : FService(std::move(service)) {
    // ExeDir follows /proc/self/exe with links resolved, so the program
    // itself is copied into the folder.
    fs::copy_file(TOBREL_PROGRAM, FFolder.File("tobrel"));
    FRuntime = FFolder.File("run");
    fs::create_directory(FRuntime);
    ::chmod(FRuntime.c_str(), 0700);
    if (!FService)
        FService = std::make_shared<TTestService>();
}

std::string TEndToEnd::SocketPath() const {
    return FRuntime + "/" + LinkSocketName;
}

std::string TEndToEnd::BlockPath() const {
    return MMFBlockPath(FRuntime, false);
}

void TEndToEnd::WriteSettings(const std::string& eewTemplate) {
    WriteServiceSettings(*FService, FFolder.File("Tobrel.ini"), eewTemplate);
}

void WriteServiceSettings(TTestService& service, const std::string& iniPath,
                          const std::string& eewTemplate) {
    const TTestServiceOptions& options = service.Options();
    TIniFile ini(iniPath);
    ini.WriteString("MainForm", "AccessToken", service.AccessToken());
    ini.WriteString("MainForm", "AccessTokenSecret", EncipherSecret(service.AccessTokenSecret()));
    ini.WriteString("Service", "ApiHost", service.Host());
    ini.WriteString("Service", "WebHost", service.Host());
    ini.WriteString("Service", "CAFile", service.CAFile());
    ini.WriteString("Service", "ConsumerKey", options.ConsumerKey);
    ini.WriteString("Service", "ConsumerSecret", EncipherSecret(options.ConsumerSecret));
    if (!eewTemplate.empty())
        ini.WriteString("Contents", "Body", eewTemplate);
    ini.UpdateFile();
}

void TEndToEnd::WriteFurtherDestinations(const TMisskeyStandIn& misskey,
                                         const TMastodonStandIn& mastodon,
                                         const TBlueskyStandIn& bluesky) {
    for (const char* section : {"Misskey", "Mastodon", "Bluesky"}) {
        WriteSetting(section, "Enabled", "1");
        WriteSetting(section, "Host", FService->Host());
    }
    WriteSetting("Misskey", "Token", EncipherSecret(misskey.Token()));
    WriteSetting("Mastodon", "Token", EncipherSecret(mastodon.Token()));
    WriteSetting("Bluesky", "Handle", bluesky.Handle());
    WriteSetting("Bluesky", "AppPassword", EncipherSecret(bluesky.AppPassword()));
}

void TEndToEnd::WriteSetting(const std::string& section, const std::string& key,
                             const std::string& value) {
    TIniFile ini(FFolder.File("Tobrel.ini"));
    ini.WriteString(section, key, value);
    ini.UpdateFile();
}

std::string TEndToEnd::WriteSampleImage() {
    return WritePicture("0001");
}

std::string TEndToEnd::WritePicture(const std::string& number) {
    fs::create_directory(FFolder.File("UpImages"));
    // A PNG signature and a little more: the service only passes bytes on.
    std::string bytes("\x89PNG\r\n\x1a\n-tobrel-e2e-picture-", 29);
    if (number != "0001")
        bytes += number;
    WriteWholeFile(FFolder.File("UpImages/Img" + number + ".png"), bytes);
    return bytes;
}

TChildProcess& TEndToEnd::StartSibling() {
    // The sibling finds its block's place and the program's socket in the
    // runtime folder of this set-up, never in the user's own.
    FSibling = std::make_unique<TChildProcess>(
        std::vector<std::string>{TOBREL_SIBLING},
        std::vector<std::string>{"XDG_RUNTIME_DIR=" + FRuntime}, true);
    WaitFor(std::chrono::seconds(10), [this] { return fs::exists(BlockPath()); }, Briefly);
    return *FSibling;
}

std::unique_ptr<TChildProcess> TEndToEnd::StartProgram(const std::vector<std::string>& args) {
    std::vector<std::string> argv{FFolder.File("tobrel")};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<TChildProcess>(
        argv, std::vector<std::string>{"XDG_RUNTIME_DIR=" + FRuntime, "QT_QPA_PLATFORM=offscreen",
                                       "QT_LOGGING_RULES=qt.qpa.*=false"});
}

bool TEndToEnd::WaitReady(std::chrono::milliseconds timeout) {
    return WaitFor(timeout, [this] { return fs::exists(SocketPath()); }, Briefly);
}

bool TEndToEnd::WaitForPosts(std::size_t count, std::chrono::milliseconds timeout) {
    return WaitFor(timeout, [this, count] { return Posts().size() >= count; }, Briefly);
}

std::vector<TReceivedRequest> TEndToEnd::Posts() {
    std::vector<TReceivedRequest> posts;
    for (TReceivedRequest& request : FService->Requests())
        if (IsStatusPost(request))
            posts.push_back(std::move(request));
    return posts;
}

bool TEndToEnd::EveryDestinationHolds(const TMisskeyStandIn& misskey,
                                      const TMastodonStandIn& mastodon,
                                      const TBlueskyStandIn& bluesky, std::size_t count) {
    return Posts().size() >= count && misskey.Notes().size() >= count &&
           mastodon.Statuses().size() >= count && bluesky.Posts().size() >= count;
}

} // namespace tobrel::test
