// End to end with a real source's stand-in: the local source drives
// tobrel-feed, which drives the real tobrel, whose post reaches the test
// service.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "e2e_harness.h"
#include "feed_samples.h"
#include "feed/feed_status.h"
#include "feed_stand_in.h"
#include "link/link_protocol.h"
#include "link/mmfile_string_list.h"
#include "settings/ini_file.h"
#include "settings/service_settings.h"

using namespace std::chrono_literals;
using namespace tobrel::test;
using nlohmann::json;

namespace {

class FeedEndToEnd : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { EnsureCoreApplication(); }

    std::unique_ptr<TChildProcess> StartFeed(const std::string& settings) {
        WriteWholeFile(FeedConfigPath(), settings);
        const std::string runtime = std::filesystem::path(FE2e.SocketPath()).parent_path().string();
        return std::make_unique<TChildProcess>(
            std::vector<std::string>{TOBREL_FEED, "--config", FeedConfigPath(), "--log",
                                     FeedLogPath(), "--pictures", PicturesFolder()},
            std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime});
    }

    // The feed these tests start themselves, as the systemd unit would, reads
    // settings of its own: a Feed.ini naming a source beside tobrel would have
    // Tobrel start a feed of its own as well.
    std::string FeedConfigPath() const { return FE2e.File("feed-by-hand.ini"); }
    std::string FeedLogPath() const { return FE2e.File("TobrelFeed.log"); }
    // Where the portable tobrel of the set-up reads its pictures.
    std::string PicturesFolder() const { return FE2e.File("UpImages"); }
    std::string FeedLog() const { return ReadWholeFile(FeedLogPath()); }
    bool FeedLogHas(const std::string& text) const {
        return FeedLog().find(text) != std::string::npos;
    }

    // Tobrel, started once the feed holds the block; ready once the feed has
    // sent it INIT and the area code.
    std::unique_ptr<TChildProcess> StartTobrel() {
        auto program = FE2e.StartProgram();
        EXPECT_TRUE(FE2e.WaitReady(30s));
        EXPECT_TRUE(PumpUntil([&] { return FeedLogHas("INIT and AREACODE 390 sent"); }, 30s))
            << FeedLog();
        return program;
    }

    // Waits with the event loop running, so that the stand-in's messages go out.
    bool WaitForPosts(std::size_t count) {
        return PumpUntil([&] { return FE2e.Posts().size() >= count; }, 60s);
    }

    std::vector<std::string> Statuses() {
        std::vector<std::string> statuses;
        for (const TReceivedRequest& post : FE2e.Posts())
            statuses.push_back(post.Field("status"));
        return statuses;
    }

    // The status without its first line, which carries the time of composing.
    static std::string AfterFirstLine(const std::string& status) {
        const auto end = status.find("\r\n");
        return end == std::string::npos ? status : status.substr(end + 2);
    }

    TEndToEnd FE2e;
};

const char* WarningDocument(int serial, bool last) {
    static std::string text;
    text =
        json{{"_schema", {{"type", "eew-information"}, {"version", "1.0.0"}}},
             {"status", "通常"},
             {"infoType", "発表"},
             {"reportDateTime", "2024-01-01T16:10:2" + std::to_string(serial) + "+09:00"},
             {"eventId", "20240101161010"},
             {"serialNo", std::to_string(serial)},
             {"body",
              {{"isLastInfo", last},
               {"isCanceled", false},
               {"isWarning", true},
               {"regions",
                {{{"code", "390"}, {"name", "石川県能登"}},
                 {{"code", "391"}, {"name", "石川県加賀"}}}},
               {"earthquake",
                {{"originTime", "2024-01-01T16:10:09+09:00"},
                 {"arrivalTime", "2024-01-01T16:10:09+09:00"},
                 {"hypocenter",
                  {{"code", "390"},
                   {"name", "石川県能登地方"},
                   {"coordinate",
                    {{"latitude", {{"value", "37.5000"}}}, {"longitude", {{"value", "137.2000"}}}}},
                   {"depth", {{"value", "10"}}},
                   {"accuracy", {{"epicenters", {"4", "4"}}}}}},
                 {"magnitude", {{"value", serial == 1 ? "5.7" : "7.4"}}}}},
               {"intensity", {{"forecastMaxInt", {{"from", "6+"}, {"to", "over"}}}}}}}}
            .dump();
    return text.c_str();
}

} // namespace

TEST_F(FeedEndToEnd, DmdataOverTlsWithTicketPingReconnectAndOutOfOrderSerial) {
    FE2e.WriteSettings();
    const TCertificateFiles files = MakeTestCertificates(FE2e.Folder(), "feed-");
    TFeedStandIn source({true, true, "test-api-key", "dmdata.v2", files});
    auto feed = StartFeed("[Feed]\r\nSource=dmdata\r\nCAFile=" + files.CAFile +
                          "\r\n[Location]\r\nLatitude=37.39\r\nLongitude=136.90\r\nAreaCode=390\r\n"
                          "[DMData]\r\nApiKey=" +
                          tobrel::EncipherSecret("test-api-key") +
                          "\r\nApiUrl=" + source.TicketUrl() +
                          "\r\nEndpoints=" + source.Endpoint() + "\r\n");
    ASSERT_TRUE(source.WaitForConnections(1, 30s)) << FeedLog();
    EXPECT_EQ(source.LastSubprotocol(), "dmdata.v2");
    EXPECT_EQ(source.LastPath(), "/v2/websocket?ticket=T1");
    auto program = StartTobrel();

    source.Send(R"({"type":"start","socketId":1,"classifications":["eew.forecast"]})");
    source.Send(R"({"type":"ping","pingId":"p-1"})");
    ASSERT_TRUE(PumpUntil([&] { return !source.Received().empty(); }, 10s));
    EXPECT_EQ(json::parse(source.Received().front()),
              json::parse(R"({"type":"pong","pingId":"p-1"})"));

    // Serial 2 overtakes serial 1, which then arrives late and is dropped.
    source.Send(DmdataData(WarningDocument(2, false)));
    source.Send(DmdataData(WarningDocument(1, false)));
    ASSERT_TRUE(WaitForPosts(1)) << FeedLog();
    ASSERT_TRUE(PumpUntil([&] { return FeedLogHas("serial 1 dropped"); }, 10s)) << FeedLog();

    // The connection drops: a new ticket, a new connection, the final report.
    source.DropConnection();
    ASSERT_TRUE(source.WaitForConnections(2, 30s)) << FeedLog();
    EXPECT_EQ(source.TicketRequests(), 2);
    EXPECT_EQ(source.LastPath(), "/v2/websocket?ticket=T2");
    EXPECT_TRUE(source.TicketProblems().empty()) << source.TicketProblems().front();
    source.Send(DmdataData(WarningDocument(3, true), "", "utf-8"));
    ASSERT_TRUE(WaitForPosts(2)) << FeedLog();

    PumpUntil([] { return false; }, 1500ms); // nothing more is posted
    const std::vector<std::string> statuses = Statuses();
    ASSERT_EQ(statuses.size(), 2u);
    // 5.9 is the estimate for 37.39N 136.90E (R = 30.8 km, M7.4, ARV 1.0);
    // the S wave of 2024 has long arrived; the place's area 390 is warned.
    const std::string rest = "発生：16:10:09\r\n"
                             "震源：石川県能登地方　37.50N 137.20E　10km\r\n"
                             "規模：M7.4　最大6強程度以上\r\n"
                             "予想：5.9　到達　警報";
    EXPECT_EQ(AfterFirstLine(statuses[0]), "第2報　2地域に警報\r\n" + rest);
    EXPECT_EQ(AfterFirstLine(statuses[1]), "第3報(終)　2地域に警報\r\n" + rest);
    EXPECT_TRUE(FeedLogHas("Disconnect:disconnected from DM-D.S.S")) << FeedLog();
    // An error message that closes the connection: logged, and a new one.
    source.Send(R"({"type":"error","error":"Server error.","code":4503,"close":true})");
    ASSERT_TRUE(source.WaitForConnections(3, 30s)) << FeedLog();
    EXPECT_EQ(source.TicketRequests(), 3);
    EXPECT_TRUE(FeedLogHas("ServerError:Server error. (4503); the server closes the connection"))
        << FeedLog();
    EXPECT_FALSE(FeedLogHas("test-api-key"));
    EXPECT_FALSE(FeedLogHas("ticket=T"));

    feed->Signal(SIGTERM);
    EXPECT_EQ(feed->WaitExit(30s).value_or(-1), 0);
    program->Signal(SIGTERM);
    EXPECT_EQ(program->WaitExit(30s).value_or(-1), 0);
}

// A service without the contract for earthquake and tsunami information:
// refused once, the feed goes on with the early warnings and does not ask
// for the information again when it reconnects.
TEST_F(FeedEndToEnd, DmdataWithoutTheEarthquakeContractGoesOnWithTheWarnings) {
    FE2e.WriteSettings();
    const TCertificateFiles files = MakeTestCertificates(FE2e.Folder(), "feed-");
    TFeedStandIn source({true, true, "test-api-key", "dmdata.v2", files});
    source.RefuseEarthquake();
    auto feed = StartFeed("[Feed]\r\nSource=dmdata\r\nCAFile=" + files.CAFile +
                          "\r\n[Location]\r\nAreaCode=390\r\n[DMData]\r\nApiKey=" +
                          tobrel::EncipherSecret("test-api-key") +
                          "\r\nApiUrl=" + source.TicketUrl() +
                          "\r\nEndpoints=" + source.Endpoint() + "\r\n");
    ASSERT_TRUE(source.WaitForConnections(1, 30s)) << FeedLog();
    EXPECT_EQ(source.TicketRequests(), 2);
    EXPECT_EQ(source.LastPath(), "/v2/websocket?ticket=T2");
    EXPECT_TRUE(FeedLogHas("DM-D.S.S refused telegram.earthquake")) << FeedLog();
    source.DropConnection();
    ASSERT_TRUE(source.WaitForConnections(2, 30s)) << FeedLog();
    EXPECT_EQ(source.TicketRequests(), 3);
    EXPECT_TRUE(source.TicketProblems().empty()) << source.TicketProblems().front();
    feed->Signal(SIGTERM);
    EXPECT_EQ(feed->WaitExit(30s).value_or(-1), 0);
}

TEST_F(FeedEndToEnd, WolfxWithHeartbeatRepeatAndCancellation) {
    FE2e.WriteSettings();
    TFeedStandIn source({false, false, "", "", {}});
    // With the maps switched off.
    auto feed = StartFeed("[Feed]\r\nSource=wolfx\r\n[Location]\r\nLatitude=37.39\r\n"
                          "Longitude=136.90\r\nAreaCode=390\r\n[Wolfx]\r\nEqlistUrl=none\r\nUrl=" +
                          source.WebSocketUrl() + "\r\n[Map]\r\nEnabled=0\r\n");
    ASSERT_TRUE(source.WaitForConnections(1, 30s)) << FeedLog();
    auto program = StartTobrel();

    const std::vector<std::string> lines = SampleLines("wolfx-noto-2024.jsonl");
    ASSERT_EQ(lines.size(), 4u);
    source.Send(lines[0]); // heartbeat
    source.Send(lines[2]); // the warning
    source.Send(lines[2]); // the same again
    ASSERT_TRUE(WaitForPosts(1)) << FeedLog();
    source.Send(lines[3]); // a cancellation of another event
    ASSERT_TRUE(WaitForPosts(2)) << FeedLog();
    PumpUntil([] { return false; }, 1500ms);
    const std::vector<std::string> statuses = Statuses();
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(AfterFirstLine(statuses[0]), "第3報　4地域に警報\r\n"
                                           "発生：16:10:09\r\n"
                                           "震源：石川県能登地方　37.50N 137.20E　10km\r\n"
                                           "規模：M7.4　最大6強程度以上\r\n"
                                           "予想：5.9　到達　警報");
    EXPECT_EQ(statuses[1], "【キャンセル】");
    // The repeat goes no further than the merger of roads.
    EXPECT_TRUE(FeedLogHas("serial 3 issued 20240101161028 from Wolfx dropped: a copy of what Wolfx "
                           "brought"))
        << FeedLog();
    EXPECT_FALSE(FeedLogHas("Picture:")) << FeedLog();
    EXPECT_FALSE(std::filesystem::exists(PicturesFolder() + "/Img0001.png"));

    feed->Signal(SIGTERM);
    EXPECT_EQ(feed->WaitExit(30s).value_or(-1), 0);
    program->Signal(SIGTERM);
    EXPECT_EQ(program->WaitExit(30s).value_or(-1), 0);
}

// Tobrel with its default template posts each report with the feed's map:
// the service receives the very bytes of the picture the record line names.
// The series also gives the time from a message's arrival at the feed to its
// record line going out, median and worst, as the feed logs it.
TEST_F(FeedEndToEnd, EveryReportPostedWithTheFeedsPicture) {
    FE2e.WriteSettings();
    TFeedStandIn source({false, false, "", "", {}});
    auto feed = StartFeed("[Feed]\r\nSource=wolfx\r\n[Location]\r\nLatitude=35.69\r\n"
                          "Longitude=139.69\r\nAreaCode=390\r\n[Wolfx]\r\nEqlistUrl=none\r\nUrl=" +
                          source.WebSocketUrl() + "\r\n");
    ASSERT_TRUE(source.WaitForConnections(1, 30s)) << FeedLog();
    auto program = StartTobrel();

    constexpr int Reports = 20;
    json warning = json::parse(SampleLines("wolfx-noto-2024.jsonl")[2]);
    for (int i = 0; i < Reports; ++i) {
        warning["EventID"] = std::to_string(20240101161100 + i);
        source.Send(warning.dump());
        PumpUntil([] { return false; }, 150ms);
    }
    ASSERT_TRUE(PumpUntil([&] { return FE2e.Posts().size() >= Reports; }, 120s)) << FeedLog();

    // The record lines, in order, with their picture numbers (field 20).
    std::vector<std::string> numbers;
    std::vector<double> latencies;
    std::istringstream log(FeedLog());
    for (std::string line; std::getline(log, line);) {
        if (const auto at = line.find("-Report:"); at != std::string::npos) {
            std::vector<std::string> fields;
            std::istringstream record(line.substr(at + 8));
            for (std::string field; std::getline(record, field, ',');)
                fields.push_back(field);
            ASSERT_GE(fields.size(), 20u) << line;
            numbers.push_back(fields[19]);
        }
        if (const auto at = line.find("-Latency:the record line went out "); at != std::string::npos)
            latencies.push_back(std::stod(line.substr(at + 34)) / 1000.0);
    }
    ASSERT_EQ(numbers.size(), static_cast<std::size_t>(Reports)) << FeedLog();
    const std::vector<TReceivedRequest> posts = FE2e.Posts();
    for (int i = 0; i < Reports; ++i) {
        SCOPED_TRACE("report " + std::to_string(i + 1));
        char expected[8];
        std::snprintf(expected, sizeof expected, "%04d", i + 1);
        EXPECT_EQ(numbers[i], expected);
        const std::string saved = ReadWholeFile(PicturesFolder() + "/Img" + numbers[i] + ".png");
        EXPECT_EQ(saved.substr(0, 8), "\x89PNG\r\n\x1a\n");
        EXPECT_EQ(posts[i].Path, "/1.1/statuses/update_with_media.json");
        EXPECT_TRUE(posts[i].Field("media[]") == saved) << "the posted picture differs";
    }
    EXPECT_EQ(ReadWholeFile(FE2e.File("TobrelError.log")), "");

    ASSERT_EQ(latencies.size(), static_cast<std::size_t>(Reports));
    std::sort(latencies.begin(), latencies.end());
    const double median = (latencies[Reports / 2 - 1] + latencies[Reports / 2]) / 2;
    std::printf("record line after the message (map drawn and saved): median %.1f ms, worst %.1f "
                "ms over %d reports\n",
                median, latencies.back(), Reports);
    RecordProperty("LineLatencyMedianMs", std::to_string(median));
    RecordProperty("LineLatencyWorstMs", std::to_string(latencies.back()));

    feed->Signal(SIGTERM);
    EXPECT_EQ(feed->WaitExit(30s).value_or(-1), 0);
    program->Signal(SIGTERM);
    EXPECT_EQ(program->WaitExit(30s).value_or(-1), 0);
}

// Tobrel started first, as at login, and the feed restarted three times
// while it runs (a service restart, an upgrade): each run's report is posted
// once, from a new block each time.
TEST_F(FeedEndToEnd, TobrelFirstThenTheFeedRestartedThreeTimes) {
    FE2e.WriteSettings();
    auto program = FE2e.StartProgram();
    ASSERT_TRUE(FE2e.WaitReady(30s));
    TFeedStandIn source({false, false, "", "", {}});
    const std::string settings = "[Feed]\r\nSource=wolfx\r\n[Location]\r\nAreaCode=390\r\n"
                                 "[Wolfx]\r\nEqlistUrl=none\r\nUrl=" +
                                 source.WebSocketUrl() + "\r\n";
    json warning = json::parse(SampleLines("wolfx-noto-2024.jsonl")[2]);
    for (int run = 1; run <= 4; ++run) {
        auto feed = StartFeed(settings);
        ASSERT_TRUE(source.WaitForConnections(run, 30s)) << FeedLog();
        warning["EventID"] = "2024010116101" + std::to_string(run);
        source.Send(warning.dump());
        ASSERT_TRUE(WaitForPosts(run)) << "run " << run << "\n" << FeedLog();
        feed->Signal(SIGTERM);
        ASSERT_EQ(feed->WaitExit(30s).value_or(-1), 0);
    }
    PumpUntil([] { return false; }, 1500ms); // nothing is posted twice
    const std::vector<std::string> statuses = Statuses();
    ASSERT_EQ(statuses.size(), 4u);
    for (const std::string& status : statuses)
        EXPECT_TRUE(AfterFirstLine(status).starts_with("第3報　4地域に警報\r\n")) << status;
    EXPECT_EQ(ReadWholeFile(FE2e.File("TobrelError.log")), "");
    program->Signal(SIGTERM);
    EXPECT_EQ(program->WaitExit(30s).value_or(-1), 0);
}

TEST_F(FeedEndToEnd, ReplayOfTheShippedRecordingEndsByItself) {
    FE2e.WriteSettings();
    WriteWholeFile(FeedConfigPath(), "[Location]\r\nLatitude=37.39\r\nLongitude=136.90\r\n"
                                          "AreaCode=390\r\n");
    const std::string runtime = std::filesystem::path(FE2e.SocketPath()).parent_path().string();
    TChildProcess feed({TOBREL_FEED, "--config", FeedConfigPath(), "--log", FeedLogPath(),
                        "--replay", std::string(TOBREL_FEED_SAMPLES) + "/dmdata-noto-2024.jsonl",
                        "--speed", "20", "--pictures", PicturesFolder()},
                       {"XDG_RUNTIME_DIR=" + runtime});
    ASSERT_TRUE(PumpUntil([&] { return FeedLogHas("waiting for Tobrel's socket"); }, 30s))
        << FeedLog();
    auto program = StartTobrel();
    // The forecast, the warning 6 s later (0.3 s at speed 20) and the cancellation.
    ASSERT_TRUE(WaitForPosts(3)) << FeedLog();
    const std::vector<std::string> statuses = Statuses();
    EXPECT_TRUE(AfterFirstLine(statuses[0]).starts_with("第1報　予報\r\n")) << statuses[0];
    EXPECT_TRUE(AfterFirstLine(statuses[1]).starts_with("第3報　4地域に警報\r\n")) << statuses[1];
    EXPECT_EQ(statuses[2], "【キャンセル】");
    // A picture for the forecast and the warning, none for the cancellation.
    EXPECT_TRUE(std::filesystem::exists(PicturesFolder() + "/Img0002.png")) << FeedLog();
    EXPECT_FALSE(std::filesystem::exists(PicturesFolder() + "/Img0003.png"));
    EXPECT_EQ(feed.WaitExit(30s).value_or(-1), 0) << FeedLog();
    program->Signal(SIGTERM);
    EXPECT_EQ(program->WaitExit(30s).value_or(-1), 0);
}

// A replay of something that cannot be read ends at once with status 1 and
// says why; it neither waits for Tobrel nor hangs on a FIFO.
TEST_F(FeedEndToEnd, ReplayOfAnUnreadableFileExitsWithOne) {
    WriteWholeFile(FeedConfigPath(), "[Location]\r\nAreaCode=390\r\n");
    const std::string runtime = std::filesystem::path(FE2e.SocketPath()).parent_path().string();
    const std::string fifo = FE2e.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {FE2e.File("missing.jsonl"), FE2e.Folder(), fifo}) {
        SCOPED_TRACE(path);
        std::filesystem::remove(FeedLogPath());
        TChildProcess feed({TOBREL_FEED, "--config", FeedConfigPath(), "--log", FeedLogPath(),
                            "--replay", path},
                           {"XDG_RUNTIME_DIR=" + runtime});
        EXPECT_EQ(feed.WaitExit(30s).value_or(-1), 1) << FeedLog();
        EXPECT_TRUE(FeedLogHas("Replay:cannot read " + path + ": ")) << FeedLog();
        EXPECT_FALSE(std::filesystem::exists(FE2e.BlockPath()));
    }
}

namespace {

// What the terminal shows, read until text appears or the other side ends.
std::string ReadTerminalUntil(int terminal, const std::string& text,
                              std::chrono::milliseconds timeout) {
    std::string shown;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (shown.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd ready{terminal, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n <= 0)
            break; // the program has ended
        shown.append(buffer, static_cast<std::size_t>(n));
    }
    return shown;
}

} // namespace

// The key typed on a terminal is asked for and never shown; it is stored
// scrambled.
TEST(FeedStoreApiKey, TheKeyTypedOnATerminalIsNotEchoed) {
    TTempFolder folder;
    const std::string config = folder.File("Feed.ini");
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl(TOBREL_FEED, TOBREL_FEED, "--store-api-key", "--config", config.c_str(), "--log",
                folder.File("feed.log").c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string shown = ReadTerminalUntil(terminal, "API key: ", 30s);
    ASSERT_NE(shown.find("DM-D.S.S API key: "), std::string::npos) << shown;
    const std::string key = "AKe.secret-on-a-terminal";
    ASSERT_EQ(::write(terminal, (key + "\n").data(), key.size() + 1),
              static_cast<ssize_t>(key.size() + 1));
    shown += ReadTerminalUntil(terminal, "The API key is stored", 30s);
    shown += ReadTerminalUntil(terminal, "\n", 2s);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(terminal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    EXPECT_EQ(shown.find("secret-on-a-terminal"), std::string::npos) << shown;
    EXPECT_NE(shown.find("The API key is stored in " + config), std::string::npos) << shown;
    EXPECT_EQ(ReadWholeFile(config).find("secret-on-a-terminal"), std::string::npos);
    EXPECT_EQ(tobrel::DecipherSecret(tobrel::TIniFile(config).ReadString("DMData", "ApiKey", "")),
              key);
}

namespace {

// Tobrel's message socket without Tobrel: the test reads what the feed sends.
class TFakeTobrelSocket {
  public:
    explicit TFakeTobrelSocket(const std::string& path) {
        FFd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(FFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        FFiller = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        FAddress = address;
    }
    ~TFakeTobrelSocket() {
        ::close(FFd);
        ::close(FFiller);
    }
    // Fills the queue, so that the next message the feed sends waits.
    int Fill() {
        int count = 0;
        const unsigned char filler[24] = {};
        while (::sendto(FFiller, filler, sizeof filler, 0, reinterpret_cast<sockaddr*>(&FAddress),
                        sizeof FAddress) == sizeof filler)
            ++count;
        return count;
    }
    // The message numbers that came, without waiting.
    std::vector<std::uint64_t> Drain() {
        std::vector<std::uint64_t> messages;
        unsigned char buffer[64];
        ssize_t n;
        while ((n = ::recv(FFd, buffer, sizeof buffer, MSG_DONTWAIT)) >= 0)
            if (const auto message = tobrel::DecodeLinkMessage(buffer, static_cast<std::size_t>(n)))
                messages.push_back(message->Msg);
        return messages;
    }

  private:
    int FFd = -1;
    int FFiller = -1;
    sockaddr_un FAddress{};
};

} // namespace

// A report goes out before the feed writes its status file: while its DATA
// waits for room in Tobrel's queue, the status file does not yet know of
// the message.
TEST_F(FeedEndToEnd, AReportGoesOutBeforeTheStatusFileIsWritten) {
    TFakeTobrelSocket tobrel(FE2e.SocketPath());
    TFeedStandIn source(TFeedStandIn::TOptions{});
    auto feed = StartFeed("[Feed]\r\nSource=wolfx\r\n[Location]\r\nAreaCode=390\r\n[Map]\r\n"
                          "Enabled=0\r\n[Wolfx]\r\nEqlistUrl=none\r\nUrl=" +
                          source.WebSocketUrl() + "\r\n");
    const std::string statusPath =
        std::filesystem::path(FE2e.SocketPath()).parent_path().string() + "/" +
        tobrel::FeedStatusName;
    auto status = [&] {
        std::string error;
        return tobrel::ParseFeedStatus(ReadWholeFile(statusPath), error);
    };
    ASSERT_TRUE(PumpUntil(
        [&] { return status() && status()->State == tobrel::TFeedStatus::fsConnected; }, 30s))
        << FeedLog();
    tobrel.Drain(); // INIT and AREACODE
    // Past the once-a-second pace of the status file: nothing holds a write back.
    PumpUntil([] { return false; }, 1200ms);
    ASSERT_GT(tobrel.Fill(), 0);

    source.Send(json::parse(SampleLines("wolfx-noto-2024.jsonl")[2]).dump());
    tobrel::TMMFileStringList block(false, false, FE2e.BlockPath());
    ASSERT_TRUE(PumpUntil([&] { return block.Count() == 1; }, 30s)) << FeedLog();
    // The line is in the block and its DATA on the way: the status file
    // has not been written for it.
    EXPECT_EQ(status()->LastMessageMs, 0);
    EXPECT_EQ(status()->LastReport, "");

    std::vector<std::uint64_t> messages;
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (const std::uint64_t message : tobrel.Drain())
                if (message != 0)
                    messages.push_back(message);
            return !messages.empty();
        },
        10s));
    EXPECT_EQ(messages, std::vector<std::uint64_t>{tobrel::WM_LINK_DATA}) << FeedLog();
    ASSERT_TRUE(PumpUntil([&] { return !status()->LastReport.empty(); }, 10s));
    EXPECT_GT(status()->LastMessageMs, 0);
    EXPECT_EQ(status()->LastReport.rfind("第3報", 0), 0u) << status()->LastReport;
}
