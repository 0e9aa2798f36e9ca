// What Tobrel needs to set up and watch its feed: the area table, Feed.ini
// as the "受信" page writes it, the status file and the restart rules.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/eew_areas.h"
#include "common/scrambling.h"
#include "feed/feed_lock.h"
#include "feed/feed_settings.h"
#include "feed/feed_setup.h"
#include "feed/feed_status.h"
#include "feed/feed_supervisor.h"
#include "feed/parent_tie.h"
#include "settings/ini_file.h"
#include "settings/service_settings.h"
#include "temp_folder.h"

using namespace tobrel;
using namespace tobrel::test;

namespace {

// Binary mode keeps "\r\n" exactly as written, which the byte-for-byte compare after a refused
// store depends on. A missing file gives an empty string, because the stream simply fails.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Polls done every 5 ms for up to ten seconds, for states that another process reaches on its own
// schedule.
template <typename Predicate>
bool WaitUntil(Predicate done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        // done is asked before the deadline each round, so a condition that becomes true just at
        // the end still counts.
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Turns areas into their label strings, so that whole lists compare in one EXPECT_EQ and print
// readably when they differ.
std::vector<std::string> Labels(const std::vector<TEewArea>& areas) {
    std::vector<std::string> labels;
    for (const TEewArea& area : areas)
        labels.push_back(area.Label());
    return labels;
}

} // namespace

TEST(EewAreas, TheShippedTableHasEveryAreaOnceWithItsCode) {
    std::vector<std::string> problems;
    const auto areas = ParseEewAreas(ReadAll(TOBREL_RESOURCES "/eew_areas.csv"), problems);
    // The message is built only when the check fails, so front() is read only when problems has an
    // entry.
    EXPECT_TRUE(problems.empty()) << problems.front();
    // The count and the first and last labels pin both the table's size and the order in which the
    // file is read.
    EXPECT_EQ(areas.size(), 188u);
    EXPECT_EQ(areas.front().Label(), "石狩地方北部 (100)");
    EXPECT_EQ(areas.back().Label(), "沖縄県西表島 (807)");
    const auto labels = Labels(areas);
    // The default area the feed sends without a setting, and the one of the
    // samples, are in it.
    for (const char* label : {"宮城県北部 (220)", "東京都２３区 (350)", "石川県能登 (390)"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label;
}

TEST(EewAreas, BadLinesAreSkippedAndSaid) {
    std::vector<std::string> problems;
    const auto areas = ParseEewAreas("code,name\r\n220,宮城県北部\r\n22,短い\r\n220,また\r\n"
                                     "abc,字\r\n221,\r\n\r\n222,宮城県中部",
                                     problems);
    EXPECT_EQ(Labels(areas), (std::vector<std::string>{"宮城県北部 (220)", "宮城県中部 (222)"}));
    EXPECT_EQ(problems, (std::vector<std::string>{
                            "line 3: not a 3-digit code and a name", "line 4: code 220 again",
                            "line 5: not a 3-digit code and a name",
                            "line 6: not a 3-digit code and a name"}));
}

TEST(EewAreas, TypingFiltersByNameWordsOrTheStartOfTheCode) {
    std::vector<std::string> problems;
    // Only the first two digits of a code are needed to match, as " 22 " shows. 東京都２３区 is matched
    // by "3" through its code 350 starting with 3.
    const auto areas = ParseEewAreas(
        "code,name\n220,宮城県北部\n221,宮城県南部\n301,茨城県南部\n350,東京都２３区\n", problems);
    const struct {
        const char* Query;
        std::vector<std::string> Found;
    } cases[] = {
        {"", {"宮城県北部 (220)", "宮城県南部 (221)", "茨城県南部 (301)", "東京都２３区 (350)"}},
        {"宮城", {"宮城県北部 (220)", "宮城県南部 (221)"}},
        {"南部", {"宮城県南部 (221)", "茨城県南部 (301)"}},
        {"宮城　南", {"宮城県南部 (221)"}}, // an ideographic space between words
        {" 22 ", {"宮城県北部 (220)", "宮城県南部 (221)"}},
        {"3", {"茨城県南部 (301)", "東京都２３区 (350)"}},
        {"01", {}}, // the code from its start only
        {"大阪", {}},
    };
    // The expected lists keep the table's order, so the filter is also checked not to reorder.
    for (const auto& c : cases)
        EXPECT_EQ(Labels(FilterEewAreas(areas, c.Query)), c.Found) << c.Query;
}

TEST(FeedSetup, WolfxWithAPlaceIsWrittenPrivatelyAndOtherKeysStay) {
    TTempFolder folder;
    const std::string path = folder.File("Feed.ini");
    // The starting file has a comment line, a [Feed] key the setup does not set, and a [Mine]
    // section it does not own. Each must survive the store.
    std::ofstream(path) << "; mine\r\n[Feed]\r\nCAFile=/etc/my.pem\r\n[Wolfx]\r\nUrl=wss://x\r\n"
                           "[Mine]\r\nKeep=1\r\n";
    TIniFile ini(path);
    // The setup's fields in order: the sources, latitude and longitude as typed text, the area
    // code, and an API key, which is empty here.
    StoreFeedSetup(ini, {{TFeedSettings::fsWolfx}, "38.7", "141.0", 220, ""});

    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Only the permission bits are compared. 0600 leaves the file unreadable to other users.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    TIniFile again(path);
    std::vector<std::string> problems;
    const TFeedSettings settings = ReadFeedSettings(again, problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(settings.Source, TFeedSettings::fsWolfx);
    ASSERT_TRUE(settings.Site);
    EXPECT_DOUBLE_EQ(settings.Site->Latitude, 38.7);
    EXPECT_DOUBLE_EQ(settings.Site->Longitude, 141.0);
    EXPECT_EQ(settings.AreaCode, 220);
    EXPECT_EQ(settings.CAFile, "/etc/my.pem");
    EXPECT_EQ(settings.WolfxUrl, "wss://x");
    EXPECT_EQ(again.ReadString("Mine", "Keep", ""), "1");
    EXPECT_NE(ReadAll(path).find("; mine"), std::string::npos);

    // ReadFeedSetup gives back the page's form, with latitude as the stored text "38.7".
    // ReadFeedSettings above gives the parsed doubles.
    const TFeedSetup read = ReadFeedSetup(again);
    EXPECT_EQ(read.Sources, std::vector{TFeedSettings::fsWolfx});
    EXPECT_EQ(read.Latitude, "38.7");
    EXPECT_EQ(read.AreaCode, 220);
}

TEST(FeedSetup, TheKeyIsStoredAsTheCommandLineStoresItAndKeptWhenNoneIsTyped) {
    TTempFolder folder;
    TIniFile byPage(folder.File("page.ini"));
    // The page's store and the command line's StoreApiKey go to separate files, so each writes its
    // ApiKey value independently before they are compared.
    StoreFeedSetup(byPage, {{TFeedSettings::fsDmdata}, "", "", -1, "sk.secret-key"});
    TIniFile byCommand(folder.File("command.ini"));
    StoreApiKey(byCommand, "sk.secret-key");

    const std::string stored = byPage.ReadString("DMData", "ApiKey", "");
    EXPECT_EQ(stored, byCommand.ReadString("DMData", "ApiKey", ""));
    // The typed key must not appear in the file as plain text. Only its enciphered form is stored,
    // which DecipherSecret turns back.
    EXPECT_EQ(ReadAll(folder.File("page.ini")).find("sk.secret-key"), std::string::npos);
    EXPECT_EQ(DecipherSecret(stored), "sk.secret-key");

    // Saved again without typing the key: the stored one stays.
    TIniFile again(folder.File("page.ini"));
    // An empty key on a later save keeps the enciphered key already stored instead of clearing it.
    StoreFeedSetup(again, {{TFeedSettings::fsDmdata}, "", "", -1, ""});
    EXPECT_EQ(TIniFile(folder.File("page.ini")).ReadString("DMData", "ApiKey", ""), stored);
}

TEST(FeedSetup, WhatCannotBeStoredIsRefusedAndTheFileStaysAsItWas) {
    // StoredKey tells whether a key is already in the file. An empty Problem means the setup is
    // accepted.
    const struct {
        TFeedSetup Setup;
        bool StoredKey;
        const char* Problem;
    } cases[] = {
        {{{TFeedSettings::fsWolfx}, "90.5", "140", -1, ""}, false,
         "緯度は -90 から 90 までの数で入れてください"},
        {{{TFeedSettings::fsWolfx}, "北緯35", "140", -1, ""}, false,
         "緯度は -90 から 90 までの数で入れてください"},
        {{{TFeedSettings::fsWolfx}, "35", "180.01", -1, ""}, false,
         "経度は -180 から 180 までの数で入れてください"},
        {{{TFeedSettings::fsWolfx}, "35", "", -1, ""}, false,
         "緯度と経度は両方入れてください（予想震度と到達時刻の計算に使います）"},
        {{{TFeedSettings::fsDmdata}, "", "", -1, ""}, false, "DM-D.S.S には API キーが必要です"},
        {{{TFeedSettings::fsDmdata}, "", "", -1, ""}, true, ""},
        {{{TFeedSettings::fsWolfx}, "-90", "+180", -1, ""}, false, ""},
        {{{}, "", "", -1, ""}, false, ""},
    };
    // The cases cover: a latitude past 90, a latitude that is not a number, a longitude past 180,
    // and only one of the pair. They also cover DM-D.S.S with neither a typed nor a stored key,
    // the signed bounds -90 and +180 that are accepted, and no source at all, which is not a
    // problem.
    for (const auto& c : cases)
        EXPECT_EQ(FeedSetupProblem(c.Setup, c.StoredKey), c.Problem) << c.Setup.Latitude;

    TTempFolder folder;
    const std::string path = folder.File("Feed.ini");
    std::ofstream(path) << "[Feed]\r\nSource=wolfx\r\n";
    TIniFile ini(path);
    // A setup that FeedSetupProblem refuses makes StoreFeedSetup throw before anything reaches the
    // file.
    EXPECT_THROW(StoreFeedSetup(ini, cases[0].Setup), std::invalid_argument);
    EXPECT_EQ(ReadAll(path), "[Feed]\r\nSource=wolfx\r\n");
}

TEST(FeedStatus, ItsFileReadsBackAndAStrangeFileIsRefused) {
    // Round-trips a status with every field set, so each one must survive FeedStatusToJson and
    // ParseFeedStatus.
    const TFeedStatus status{TFeedStatus::fsWaiting, "Wolfx", 4242, 1704093009000,
                             "第2報 石川県能登地方 M7.4", "API キーが拒否されました (401)",
                             1704093019000, "地震・津波関連は受信できません", {}, ""};
    std::string error;
    const auto back = ParseFeedStatus(FeedStatusToJson(status), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, status);

    // Refused: empty text, a JSON array, an unknown state, truncated JSON, and a byte that is not
    // UTF-8.
    for (const char* bad : {"", "[]", "{\"state\":\"dancing\"}", "{\"state\":", "\xff"})
        EXPECT_FALSE(ParseFeedStatus(bad, error)) << bad;
    // Times outside the years 2000 to 9999, which the page would overflow on.
    const struct {
        const char* Text;
        const char* Error;
    } outOfTime[] = {
        {R"({"state":"waiting","retryAt":-9223372036854775808})",
         "retryAt is not a time of the years 2000 to 9999"},
        {R"({"state":"connected","lastMessage":9223372036854775807})",
         "lastMessage is not a time of the years 2000 to 9999"},
        {R"({"state":"connected","lastMessage":946684799999})",
         "lastMessage is not a time of the years 2000 to 9999"},
        {R"({"state":"waiting","retryAt":253402300800000})",
         "retryAt is not a time of the years 2000 to 9999"},
    };
    // Each bound is checked by name in the error. 946684799999 is one below the first value
    // accepted at the end, and 253402300800000 one above the last. The int64 extremes must also be
    // refused.
    for (const auto& c : outOfTime) {
        EXPECT_FALSE(ParseFeedStatus(c.Text, error)) << c.Text;
        EXPECT_EQ(error, c.Error);
    }
    EXPECT_TRUE(ParseFeedStatus(R"({"state":"waiting","lastMessage":946684800000,)"
                                R"("retryAt":253402300799999})",
                                error));
    // Bytes of a server's text that are not UTF-8 do not stop the file.
    TFeedStatus odd = status;
    // The byte 0xff in LastError must not make the written file unreadable when it is parsed back.
    odd.LastError = "bad \xff text";
    EXPECT_TRUE(ParseFeedStatus(FeedStatusToJson(odd), error));
}

TEST(FeedStatus, ThePageShowsTheStateTheTimesAndTheReport) {
    TFeedStatus status;
    status.State = TFeedStatus::fsWaiting;
    // Times are in milliseconds. The second argument to ViewFeedStatus is the current time in the
    // same unit.
    status.RetryAtMs = 10'000;
    // 10000 - 2500 leaves 7500 ms, shown as 8 seconds.
    EXPECT_EQ(ViewFeedStatus(status, 2'500).State, "再接続待ち（あと 8 秒）");
    // A retry time already passed shows 0 seconds, not a negative count.
    EXPECT_EQ(ViewFeedStatus(status, 12'000).State, "再接続待ち（あと 0 秒）");
    // With no time of last message and no report, the view shows a dash.
    EXPECT_EQ(ViewFeedStatus(status, 0).LastMessage, "—");
    EXPECT_EQ(ViewFeedStatus(status, 0).LastReport, "—");
    status.State = TFeedStatus::fsConnected;
    // The view shows this time nine hours ahead of UTC, as 16:10:09.
    status.LastMessageMs = 1704093009000; // 2024-01-01 07:10:09 UTC
    const TFeedStatusView view = ViewFeedStatus(status, 0);
    EXPECT_EQ(view.State, "接続中");
    EXPECT_EQ(view.LastMessage, "2024/01/01 16:10:09");
    status.Notice = "緊急地震速報だけを受信しています";
    EXPECT_EQ(ViewFeedStatus(status, 0).Notice, status.Notice);
    status.State = TFeedStatus::fsStopped;
    EXPECT_EQ(ViewFeedStatus(status, 0).State, "停止中");
    // A notice set while connected is dropped from the view once the state is stopped.
    EXPECT_EQ(ViewFeedStatus(status, 0).Notice, ""); // a stopped feed's notice is past

    const struct {
        const char* Line;
        const char* Summary;
    } reports[] = {
        {"0,20240101161010,3,0,20240101161023,20240101161024,20240101161009,石川県能登地方,390,"
         "37.50N 137.20E,7.4,10,,,,,0,390391,,,",
         "第3報 石川県能登地方 M7.4"},
        {"0,E,5,1,,,,能登半島沖,,,,,,,,,,,,,", "第5報(最終) 能登半島沖"},
        {"3,E,4,0,,,,,,,,,,,,,,,,,", "第4報 キャンセル"},
        {"1,E,1,0,,,,訓練の震央,,,3.0,,,,,,,,,,", "第1報 訓練の震央 M3.0 (訓練)"},
        {"6,3,0,0,20220316233634,1,20220316234400,20220316233600,福島県沖,289,37.70N 141.62E,57,"
         "7.4,6+,6+:220,,",
         "震源・震度に関する情報 福島県沖 最大震度6+"},
        {"6,1,1,1,E,,T,,,,,,,5-,5-:220,,", "震度速報 最大震度5- (訂正) (訓練)"},
        {"7,3,0,0,E,T,,,宮城県;;1m,,,,,,,", "津波注意報"},
        {"7,,0,2,E,T,,,,,,,,,,", "津波情報 取消"},
        {"6,4,0,0,E,1,T,T,中米,945,,10,7.0,,,,", "遠地地震に関する情報 中米"},
        {"71,2,0,0,E,2,T,1,釜石;岩手県;;;;3.2m;;重要,,,,,,", "津波観測に関する情報"},
        {"61,3,0,1,E,1,T,T,宮城県沖,287,,50,6.5,5-,2,3:220,",
         "長周期地震動に関する観測情報 宮城県沖 最大震度5- 長周期地震動階級3 (訂正)"},
        {"8,1,0,0,E,,T,巨大地震注意,t,h,", "南海トラフ地震臨時情報（巨大地震注意）"},
        {"8,2,2,2,E,1,T,,,,", "南海トラフ地震関連解説情報 取消"},
        {"garbage", ""},
    };
    // Each bulletin line of comma-separated fields is summed up in one line. A line that cannot be
    // read gives an empty summary.
    for (const auto& r : reports)
        EXPECT_EQ(ReportSummary(r.Line), r.Summary) << r.Line;
    // Known HTTP statuses of the ticket request get a Japanese text, with the code appended in
    // parentheses.
    EXPECT_EQ(TicketErrorText(401, ""), "API キーが拒否されました (401)");
    EXPECT_EQ(TicketErrorText(402, ""), "契約がありません (402)");
    // WasConnected picks between "接続が切れました" and "接続できません". A known reason is translated with the
    // original kept in parentheses. An unknown reason is appended as it is, and an empty reason
    // gives the prefix alone.
    const struct {
        bool WasConnected;
        const char* Reason;
        const char* Text;
    } connections[] = {
        {false, "Connection refused", "接続できません: 接続を拒否されました (Connection refused)"},
        {false, "Host not found", "接続できません: ホストが見つかりません (Host not found)"},
        {true, "The remote host closed the connection",
         "接続が切れました: 相手が接続を閉じました (The remote host closed the connection)"},
        {false, "The certificate has expired",
         "接続できません: TLS の証明書を確かめられません (The certificate has expired)"},
        {true, "something new", "接続が切れました: something new"},
        {false, "", "接続できません"},
    };
    // The reason is streamed so a failing row names itself.
    for (const auto& c : connections)
        EXPECT_EQ(ConnectionErrorText(c.WasConnected, c.Reason), c.Text) << c.Reason;
}

// Each road's state goes through the file and reads as one line on the
// page; a file of an older feed has no roads, a road that is not one is
// refused.
TEST(FeedStatus, EachRoadHasItsLineAndTheLastReportItsRoad) {
    using TRoad = TFeedStatus::TRoad;
    TFeedStatus status;
    status.State = TFeedStatus::fsConnected;
    status.Source = "Wolfx, P2P地震情報";
    status.LastReport = "津波警報";
    status.LastRoad = "P2P地震情報";
    // Each road has an id, a label, a state, a retry value, a last-message time and an error text.
    // A last-message time of 0 is shown as a dash.
    status.Roads = {
        {"dmdata", "DM-D.S.S", TRoad::rsRefused, 70'000, 0, "API キーが拒否されました (401)"},
        {"wolfx", "Wolfx", TRoad::rsWaiting, 10'000, 1704093009000, "接続が切れました"},
        {"p2pquake", "P2P地震情報", TRoad::rsConnected, 0, 1704093009000, ""}};
    std::string error;
    // Set to epoch times so the countdowns below are measured from now = 1704093009500.
    // 1704093070000 leaves 60500 ms, shown as 61 seconds. 1704093012000 leaves 2500 ms, shown as
    // 3.
    status.Roads[0].RetryAtMs = 1704093070000;
    status.Roads[1].RetryAtMs = 1704093012000;
    const auto back = ParseFeedStatus(FeedStatusToJson(status), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, status);

    // LastRoad is appended to the last report in full-width brackets.
    const TFeedStatusView view = ViewFeedStatus(status, 1704093009500);
    EXPECT_EQ(view.LastReport, "津波警報（P2P地震情報）");
    ASSERT_EQ(view.Roads.size(), 3u);
    EXPECT_EQ(view.Roads[0], "DM-D.S.S: 拒否されました（あと 61 秒で再試行）、最後の受信 —、"
                             "API キーが拒否されました (401)");
    EXPECT_EQ(view.Roads[1], "Wolfx: 再接続待ち（あと 3 秒）、最後の受信 2024/01/01 16:10:09、"
                             "接続が切れました");
    EXPECT_EQ(view.Roads[2], "P2P地震情報: 接続中、最後の受信 2024/01/01 16:10:09");
    // The notice appears because one of the roads is P2P地震情報.
    EXPECT_NE(view.Notice.find("P2P地震情報は緊急地震速報を届けません"), std::string::npos);

    // Without P2P地震情報 there is no such notice; an older file has no roads.
    status.Roads.pop_back();
    EXPECT_EQ(ViewFeedStatus(status, 0).Notice, "");
    // A file without "roads" parses to an empty list, and its view has no road lines.
    const auto older = ParseFeedStatus(R"({"state":"connected","source":"Wolfx"})", error);
    ASSERT_TRUE(older) << error;
    EXPECT_TRUE(older->Roads.empty());
    EXPECT_TRUE(ViewFeedStatus(*older, 0).Roads.empty());
    // Refused: a road in an unknown state, a road without a name, and a negative retryAt.
    for (const char* bad : {R"({"state":"connected","roads":[{"name":"x","state":"dancing"}]})",
                            R"({"state":"connected","roads":[{"state":"connected"}]})",
                            R"({"state":"connected","roads":[{"name":"x","state":"waiting",)"
                            R"("retryAt":-1}]})"})
        EXPECT_FALSE(ParseFeedStatus(bad, error)) << bad;
}

TEST(FeedStatus, TheWriterWritesEachChangeOfStateAtOnceAndOtherwiseOnceASecond) {
    std::vector<std::string> written;
    std::vector<std::string> errors;
    bool fail = false;
    // The first callback writes the bytes, and its throw stands for a failed write. The second
    // takes error texts.
    TFeedStatusWriter writer(
        [&](const std::string& bytes) {
            if (fail)
                throw std::runtime_error("disk full");
            written.push_back(bytes);
        },
        [&](const std::string& text) { errors.push_back(text); });
    TFeedStatus status;
    writer.Update(status, 0); // the first one
    status.State = TFeedStatus::fsConnected;
    writer.Update(status, 100); // a change of state
    // The first update and the change of state at 100 are both written at once.
    EXPECT_EQ(written.size(), 2u);
    status.LastMessageMs = 1704093009001;
    // Only LastMessageMs changes at 200 and 300, so these wait instead of being written.
    writer.Update(status, 200);
    status.LastMessageMs = 1704093009002;
    writer.Update(status, 300);
    writer.Update(status, 400); // nothing new
    // What waits may be written a second after the last write: the feed sets
    // a timer for then rather than looking every half second.
    EXPECT_TRUE(writer.Pending());
    // The last write was at 100, so the next may come at 1100, which is 700 ms after 400.
    EXPECT_EQ(writer.FlushDueInMs(400), 700);
    // 900 is before 1100, so nothing is written yet.
    writer.Flush(900);
    EXPECT_EQ(written.size(), 2u);
    // Only the latest waiting status is written, not each one that waited.
    writer.Flush(1100); // a second after the last write: the latest
    ASSERT_EQ(written.size(), 3u);
    EXPECT_FALSE(writer.Pending());
    std::string error;
    EXPECT_EQ(ParseFeedStatus(written.back(), error)->LastMessageMs, 1704093009002);
    // Nothing waits, so a flush writes nothing.
    writer.Flush(5000);
    EXPECT_EQ(written.size(), 3u);

    fail = true;
    status.State = TFeedStatus::fsWaiting;
    writer.Update(status, 6000);
    status.State = TFeedStatus::fsConnecting;
    writer.Update(status, 7000);
    // Two failing writes in a row report the error only the first time.
    EXPECT_EQ(errors.size(), 1u); // said once
    fail = false;
    // The status is unchanged, but it never reached the disk, so it is written now.
    writer.Update(status, 8000);  // the same status, not yet on disk
    EXPECT_EQ(written.size(), 4u);
}

// The lock is asked about without being taken: a feed holding it, under any
// name, is seen; a lock nobody holds stays free for the next feed.
TEST(FeedLock, HeldByOneFeedAndAskedAboutWithoutTakingIt) {
    TTempFolder folder;
    std::string error;
    // A folder where no lock file exists reads as free.
    EXPECT_EQ(FeedLockState(folder.Path(), error), flsFree); // no feed ever ran
    {
        TFeedLock feed;
        ASSERT_EQ(feed.Acquire(folder.Path(), error), TFeedLock::flAcquired) << error;
        EXPECT_EQ(FeedLockState(folder.Path(), error), flsHeld);
        EXPECT_EQ(FeedLockState(folder.Path(), error), flsHeld); // asking took nothing
        TFeedLock second;
        // A second TFeedLock in the same process is refused while the first is held.
        EXPECT_EQ(second.Acquire(folder.Path(), error), TFeedLock::flHeldElsewhere);
        EXPECT_FALSE(second.Held());
        struct stat info {};
        ASSERT_EQ(::stat(folder.File(FeedLockName).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    // The lock is released when feed goes out of scope at the closing brace.
    EXPECT_EQ(FeedLockState(folder.Path(), error), flsFree);
    TFeedLock next;
    EXPECT_EQ(next.Acquire(folder.Path(), error), TFeedLock::flAcquired) << error;

    // In another process, as Tobrel sees the feed.
    TTempFolder other;
    const pid_t child = ::fork();
    // The child only takes the lock and waits. _exit skips the copied test state's destructors and
    // exit handlers in the forked process.
    if (child == 0) {
        TFeedLock lock;
        std::string childError;
        lock.Acquire(other.Path(), childError);
        ::pause();
        ::_exit(0);
    }
    // Polled, because the child takes the lock some time after fork returns.
    EXPECT_TRUE(WaitUntil([&] { return FeedLockState(other.Path(), error) == flsHeld; }));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(FeedLockState(other.Path(), error), flsFree); // the kernel let it go

    // Something else at the path is not a lock anyone holds.
    TTempFolder odd;
    // A directory where the lock file should be makes the state unknown, with a reason, and makes
    // Acquire fail.
    ASSERT_EQ(::mkdir(odd.File(FeedLockName).c_str(), 0700), 0);
    EXPECT_EQ(FeedLockState(odd.Path(), error), flsUnknown);
    EXPECT_NE(error.find("is not a regular file"), std::string::npos) << error;
    TFeedLock refused;
    EXPECT_EQ(refused.Acquire(odd.Path(), error), TFeedLock::flFailed);
}

TEST(FeedSupervisor, RestartsWithABackOffAndLeavesAnotherFeedAlone) {
    // A new supervisor does not start a feed until one is wanted.
    TFeedSupervisor supervisor;
    EXPECT_FALSE(supervisor.ShouldStart());
    supervisor.SetWanted(true);
    ASSERT_TRUE(supervisor.ShouldStart());
    long long now = 0;
    std::vector<int> waits;
    // Eight runs of 500 ms each end with exit code 1. The feed is not started again until
    // RestartDue, after which the clock is moved on by the wait.
    for (int run = 0; run < 8; ++run) {
        supervisor.Started(now);
        EXPECT_FALSE(supervisor.ShouldStart());
        const auto exit = supervisor.Exited(now += 500, 1, 0);
        waits.push_back(exit.RestartInMs);
        EXPECT_FALSE(supervisor.ShouldStart()); // not before the time
        supervisor.RestartDue();
        EXPECT_TRUE(supervisor.ShouldStart());
        now += exit.RestartInMs;
    }
    // The wait doubles from one second and is capped at 60000 ms from the seventh run on.
    EXPECT_EQ(waits, (std::vector<int>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000}));

    // A run of a minute starts the back-off afresh; a kill says its signal.
    supervisor.Started(now);
    // The third argument is the signal. A run of 61 seconds sets the wait back to 1000 ms.
    const auto killed = supervisor.Exited(now + 61'000, 0, 9);
    EXPECT_EQ(killed.RestartInMs, 1000);
    EXPECT_EQ(killed.LogLine, "受信: tobrel-feed がシグナル 9 で終わりました。1 秒後に起動し直します");

    // Another feed holds the lock: no restart until it is gone or the
    // settings change.
    supervisor.RestartDue();
    // RestartDue was needed first, because the kill above had scheduled a restart.
    supervisor.Started(now);
    // The exit code FeedExitAnotherFeed gives no restart time (-1) and marks AnotherFeed.
    const auto another = supervisor.Exited(now, FeedExitAnotherFeed, 0);
    EXPECT_TRUE(another.AnotherFeed);
    EXPECT_EQ(another.RestartInMs, -1);
    EXPECT_FALSE(supervisor.ShouldStart());
    supervisor.AnotherFeedGone();
    EXPECT_TRUE(supervisor.ShouldStart());
    // AnotherFeedRuns blocks a start again, and only SetWanted(true), as on a save, clears it.
    supervisor.AnotherFeedRuns(); // seen before a start
    EXPECT_FALSE(supervisor.ShouldStart());
    supervisor.SetWanted(true);
    EXPECT_TRUE(supervisor.ShouldStart());

    // Settings that cannot work: no restart until they are saved again.
    supervisor.Started(now);
    // FeedExitIncompleteSettings gives -1 and the settings-incomplete phase. A later RestartDue
    // does not start a feed, but SetWanted(true) does.
    const auto incomplete = supervisor.Exited(now, FeedExitIncompleteSettings, 0);
    EXPECT_EQ(incomplete.RestartInMs, -1);
    EXPECT_EQ(supervisor.Phase(), TFeedSupervisor::spSettingsIncomplete);
    EXPECT_EQ(incomplete.LogLine, "受信: Feed.ini の設定では tobrel-feed が受信を始められません。"
                                  "「受信」ページで直して「保存」すると起動します");
    supervisor.RestartDue();
    EXPECT_FALSE(supervisor.ShouldStart());
    supervisor.SetWanted(true);
    EXPECT_TRUE(supervisor.ShouldStart());

    // Stopped on purpose (new settings, or no longer wanted): no restart of
    // its own; what to start next is the caller's new settings' business.
    supervisor.Started(now);
    // Stopping marks the coming exit as asked for, so it schedules no restart and its log line has
    // no restart sentence.
    supervisor.Stopping();
    EXPECT_EQ(supervisor.Phase(), TFeedSupervisor::spStopping);
    const auto stopped = supervisor.Exited(now, 0, 15);
    EXPECT_EQ(stopped.RestartInMs, -1);
    EXPECT_EQ(stopped.LogLine, "受信: tobrel-feed がシグナル 15 で終わりました");
    // Stopping leaves wanted set, so a start is still called for.
    EXPECT_TRUE(supervisor.ShouldStart()); // still wanted: with the new settings
    supervisor.SetWanted(false);
    EXPECT_FALSE(supervisor.ShouldStart());
    // With no feed wanted, a failed start gives no retry time.
    EXPECT_EQ(supervisor.StartFailed(now), -1);
}

TEST(FeedStatus, TheFileOfAFeedThatIsGoneReadsAsStopped) {
    TTempFolder folder;
    const std::string path = folder.File(FeedStatusName);
    // The third argument tells whether a feed holds the lock. With no file, the view is stopped.
    EXPECT_EQ(ReadFeedStatusView(path, 0, true).State, "停止中"); // no file

    TFeedStatus status;
    status.State = TFeedStatus::fsConnected;
    status.LastReport = "第1報 能登半島沖 M5.0";
    status.Pid = 77;
    std::ofstream(path) << FeedStatusToJson(status);
    EXPECT_EQ(ReadFeedStatusView(path, 0, true).State, "接続中");
    // No feed holds the lock (killed): its last state stays behind.
    const TFeedStatusView gone = ReadFeedStatusView(path, 0, false);
    // Without the lock, the state shows stopped, while the last report read from the file is kept.
    EXPECT_EQ(gone.State, "停止中");
    EXPECT_EQ(gone.LastReport, "第1報 能登半島沖 M5.0");

    // The ofstream truncates, replacing the earlier JSON with broken text.
    std::ofstream(path) << "{\"state\":";
    const TFeedStatusView bad = ReadFeedStatusView(path, 0, true);
    EXPECT_EQ(bad.State, "停止中");
    // An unreadable file also reads as stopped, with the parse error under a Japanese prefix.
    EXPECT_EQ(bad.LastError, "状態ファイルを読めません: not a JSON object");
}

// Tobrel's feed ends with Tobrel, also when Tobrel ended between the fork
// and the child's request for the signal.
TEST(ParentTie, TheChildEndsWithItsParentAlsoWhenTheParentWentFirst) {
    const struct {
        bool ParentGone;
        int Signal;
        int Code;
    } cases[] = {{false, 0, 7}, {true, SIGTERM, 0}};
    // The first case returns from EndWithParent and exits with code 7. The second is ended by
    // SIGTERM before reaching _exit.
    for (const auto& c : cases) {
        // A pid that is not the child's parent stands for a parent already gone.
        const pid_t parent = c.ParentGone ? 0x7ffffff0 : ::getpid();
        const pid_t child = ::fork();
        if (child == 0) {
            EndWithParent(parent);
            ::_exit(7);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Only one of the signal and the exit code is set for each case, and the other is taken as
        // 0.
        EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, c.Signal);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : 0, c.Code);
    }

    // The parent ends later: the signal comes. This test takes the orphan.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    // As a child subreaper, this process adopts the grandchild when middle exits, so it can
    // waitpid it. The pipe carries the grandchild's pid back, because it is not a child of this
    // process.
    const pid_t middle = ::fork();
    if (middle == 0) {
        const pid_t self = ::getpid();
        const pid_t grandchild = ::fork();
        // The grandchild ties itself to middle's pid, which is its real parent at that moment.
        if (grandchild == 0) {
            EndWithParent(self);
            // Waits forever, so only a signal can end it.
            for (;;)
                ::pause();
        }
        // The write's result is discarded on purpose. The cast of its negation keeps a
        // warn-unused-result warning quiet.
        static_cast<void>(!::write(pipe[1], &grandchild, sizeof grandchild));
        ::_exit(0);
    }
    // The read blocks until middle has forked the grandchild and sent its pid.
    pid_t grandchild = 0;
    ASSERT_EQ(::read(pipe[0], &grandchild, sizeof grandchild),
              static_cast<ssize_t>(sizeof grandchild));
    ::close(pipe[0]);
    ::close(pipe[1]);
    ::waitpid(middle, nullptr, 0);
    int status = 0;
    // After middle has been reaped, the grandchild's parent is gone, so it must end by SIGTERM.
    ASSERT_EQ(::waitpid(grandchild, &status, 0), grandchild);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}
