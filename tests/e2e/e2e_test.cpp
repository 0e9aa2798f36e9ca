#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/jst_time.h"
#include "e2e_harness.h"

using namespace std::chrono_literals;
using namespace tobrel::test;

namespace {

// The status of a post from the sample record: the first line carries the
// time of composing, the rest is fixed.
void ExpectSampleStatus(const std::string& status) {
    const auto lineEnd = status.find("\r\n");
    ASSERT_NE(lineEnd, std::string::npos) << status;
    EXPECT_TRUE(std::regex_match(status.substr(0, lineEnd),
                                 std::regex("\\[緊急地震速報\\][0-2][0-9]:[0-5][0-9]:[0-5][0-9]現在")))
        << status;
    EXPECT_EQ(status.substr(lineEnd + 2), SampleStatusAfterFirstLine);
}

} // namespace

TEST(EndToEnd, RecordLineBecomesSignedMediaPostAndCloseWritesSettings) {
    TEndToEnd e2e;
    e2e.WriteSettings();
    const std::string picture = e2e.WriteSampleImage();
    TChildProcess& sibling = e2e.StartSibling();
    auto program = e2e.StartProgram();
    ASSERT_TRUE(e2e.WaitReady(30s));

    sibling.WriteLine("areacode 350");
    sibling.WriteLine(std::string("post ") + SampleEewLine);
    ASSERT_TRUE(e2e.WaitForPosts(1, 60s));

    const TReceivedRequest post = e2e.Posts().front();
    EXPECT_EQ(post.Path, "/1.1/statuses/update_with_media.json");
    EXPECT_TRUE(post.SignatureValid) << post.Problem;
    ExpectSampleStatus(post.Field("status"));
    EXPECT_EQ(post.Field("media[]"), picture);

    // The sibling's close message ends the program the normal way: the
    // settings of the run reach the file, the secret scrambled.
    sibling.WriteLine("close");
    const auto exitCode = program->WaitExit(30s);
    ASSERT_TRUE(exitCode.has_value());
    EXPECT_EQ(*exitCode, 0);
    const std::string ini = ReadWholeFile(e2e.File("Tobrel.ini"));
    EXPECT_NE(ini.find("[Contents]\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("UseSenvikCondition=1\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("ApiHost=" + e2e.Service().Host()), std::string::npos) << ini;
    EXPECT_EQ(ini.find(e2e.Service().AccessTokenSecret()), std::string::npos) << ini;
    EXPECT_FALSE(std::filesystem::exists(e2e.SocketPath()));
}

// On a machine set to UTC, as most servers are, the post reads the time in
// Japan beside JMA's times, and the seconds until the S wave count from the
// origin time in Japan.
TEST(EndToEnd, AMachineOnUtcPostsJapanTime) {
    setenv("TZ", "UTC0", 1); // the program inherits it
    TEndToEnd e2e;
    e2e.WriteSettings();
    e2e.WriteSampleImage();
    TChildProcess& sibling = e2e.StartSibling();
    auto program = e2e.StartProgram();
    ASSERT_TRUE(e2e.WaitReady(30s));

    const tobrel::TUnixMs before = tobrel::UnixNowMs();
    const std::string now = tobrel::FormatJst14(before);
    const std::string origin = tobrel::FormatJst14(before - 8000);
    sibling.WriteLine("post 0," + origin + ",7,1," + now + "," + now + "," + origin +
                      ",福島県沖,289,37.30N 141.20E,5.1,60,1.8,3,20.5,60,0,123456789,正常,0001,98");
    ASSERT_TRUE(e2e.WaitForPosts(1, 60s));
    const tobrel::TUnixMs after = tobrel::UnixNowMs();
    const std::string status = e2e.Posts().front().Field("status");

    const auto clock = [](const std::string& jst14) {
        return jst14.substr(8, 2) + ":" + jst14.substr(10, 2) + ":" + jst14.substr(12, 2);
    };
    const std::string head = "[緊急地震速報]";
    ASSERT_EQ(status.rfind(head, 0), 0u) << status;
    const std::string shown = status.substr(head.size(), 8);
    EXPECT_GE(shown, clock(now)) << status;
    EXPECT_LE(shown, clock(tobrel::FormatJst14(after))) << status;
    EXPECT_NE(status.find("発生：" + clock(origin)), std::string::npos) << status;
    // 60 s from an origin 8 s before the line went out (written to the
    // second, so up to 9 s before), less the time the post took and a second
    // for the program's own rounding.
    const std::size_t left = status.find("あと");
    ASSERT_NE(left, std::string::npos) << status;
    const long long seconds = std::atoll(status.c_str() + left + std::string("あと").size());
    EXPECT_LE(seconds, 52) << status;
    EXPECT_GE(seconds, 50 - (after - before + 999) / 1000) << status;
    program->Signal(SIGTERM);
    EXPECT_TRUE(program->WaitExit(30s).has_value());
}

TEST(EndToEnd, TemplateWithoutImageGivesFormPost) {
    TEndToEnd e2e;
    // The default template without its last entry, the image.
    e2e.WriteSettings(
        "[[緊急地震速報]],現在時間,[現在],<改行>,報番号,最終報,<全角空白>,"
        "警報地域の数,<改行>,[発生：],地震発生時刻,<改行>,[震源：],震央地名,<全角空白>,"
        "震源の緯度・経度,<全角空白>,震源の深さ,<改行>,[規模：],[M],マグニチュード,<全角空白>,"
        "[最大],最大震度,<改行>,[予想：],現在地の予想震度,<全角空白>,S波の猶予時間,<全角空白>,"
        "現在地の警報,");
    TChildProcess& sibling = e2e.StartSibling();
    auto program = e2e.StartProgram();
    ASSERT_TRUE(e2e.WaitReady(30s));

    sibling.WriteLine(std::string("post ") + SampleEewLine);
    ASSERT_TRUE(e2e.WaitForPosts(1, 60s));
    const TReceivedRequest post = e2e.Posts().front();
    EXPECT_EQ(post.Path, "/1.1/statuses/update.json");
    EXPECT_TRUE(post.SignatureValid) << post.Problem;
    ExpectSampleStatus(post.Field("status"));

    // A termination signal ends it the normal way too.
    program->Signal(SIGTERM);
    const auto exitCode = program->WaitExit(30s);
    ASSERT_TRUE(exitCode.has_value());
    EXPECT_EQ(*exitCode, 0);
}

TEST(EndToEnd, SecondStartWithoutArgumentEndsAtOnce) {
    TEndToEnd e2e;
    e2e.WriteSettings();
    auto first = e2e.StartProgram();
    ASSERT_TRUE(e2e.WaitReady(30s));

    auto second = e2e.StartProgram();
    const auto secondExit = second->WaitExit(10s);
    ASSERT_TRUE(secondExit.has_value());
    EXPECT_EQ(*secondExit, 0);
    EXPECT_TRUE(first->Running());

    // With an argument a second instance runs beside the first.
    auto third = e2e.StartProgram({"again"});
    EXPECT_FALSE(third->WaitExit(2s).has_value());
    third->Signal(SIGTERM);
    EXPECT_EQ(third->WaitExit(30s).value_or(-1), 0);
    first->Signal(SIGTERM);
    EXPECT_EQ(first->WaitExit(30s).value_or(-1), 0);
}

// Two users' programs (or a test run beside a live program): each has its own
// runtime folder, program folder and sibling, and both post to one service. A
// record reaches only the program whose sibling sent it.
TEST(EndToEnd, TwoProgramsSideBySidePostOnlyWhatTheirOwnSiblingSent) {
    auto service = std::make_shared<TTestService>();
    TEndToEnd first(service);
    TEndToEnd second(service);
    first.WriteSettings("[first],<改行>,報番号");
    second.WriteSettings("[second],<改行>,報番号");
    TChildProcess& firstSibling = first.StartSibling();
    TChildProcess& secondSibling = second.StartSibling();
    auto firstProgram = first.StartProgram();
    auto secondProgram = second.StartProgram(); // no argument: the lock is not shared either
    ASSERT_TRUE(first.WaitReady(30s));
    ASSERT_TRUE(second.WaitReady(30s));
    ASSERT_NE(first.BlockPath(), second.BlockPath());

    const auto statuses = [&service] {
        std::vector<std::string> texts;
        for (const TReceivedRequest& request : service->Requests())
            if (request.Method == "POST" && request.Path == "/1.1/statuses/update.json")
                texts.push_back(request.Field("status"));
        return texts;
    };

    firstSibling.WriteLine(std::string("post ") + SampleEewLine);
    ASSERT_TRUE(first.WaitForPosts(1, 60s));
    // Time enough for a wrong post of the other program to arrive too.
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(statuses(), (std::vector<std::string>{"first\r\n第7報"}));

    secondSibling.WriteLine(std::string("post ") + SampleEewLine);
    ASSERT_TRUE(second.WaitForPosts(2, 60s));
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(statuses(), (std::vector<std::string>{"first\r\n第7報", "second\r\n第7報"}));

    for (auto* program : {firstProgram.get(), secondProgram.get()}) {
        program->Signal(SIGTERM);
        EXPECT_EQ(program->WaitExit(30s).value_or(-1), 0);
    }
}
