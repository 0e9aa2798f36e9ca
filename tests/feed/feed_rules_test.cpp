#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/jst_time.h"
#include "feed/classification_choice.h"
#include "feed/connection_rules.h"
#include "feed/dmdata_ticket.h"
#include "feed/feed_receiver.h"
#include "feed/feed_settings.h"
#include "feed/serial_order.h"
#include "feed_samples.h"
#include "jma/server_text.h"
#include "settings/ini_file.h"
#include "settings/service_settings.h"
#include "temp_folder.h"

using namespace tobrel;
using namespace tobrel::test;
using nlohmann::json;

TEST(SerialOrder, LowerSerialsAreDroppedAndACancellationMayRepeatTheLast) {
    TSerialOrder order;
    EXPECT_EQ(order.Check("A", 2, false), TSerialOrder::svTake);
    EXPECT_EQ(order.Check("A", 1, false), TSerialOrder::svStale);
    EXPECT_EQ(order.Check("A", 2, false), TSerialOrder::svRepeat);
    EXPECT_EQ(order.Check("B", 1, false), TSerialOrder::svTake); // another event
    EXPECT_EQ(order.Check("A", 4, false), TSerialOrder::svTake); // gaps are fine
    EXPECT_EQ(order.Check("A", 3, false), TSerialOrder::svStale);
    EXPECT_EQ(order.Check("A", 4, true), TSerialOrder::svTake);   // the cancellation
    EXPECT_EQ(order.Check("A", 4, true), TSerialOrder::svRepeat); // only once
    EXPECT_EQ(order.Check("A", 3, true), TSerialOrder::svStale);

    TSerialOrder small(2);
    small.Check("A", 5, false);
    small.Check("B", 1, false);
    small.Check("C", 1, false);
    EXPECT_EQ(small.Check("A", 1, false), TSerialOrder::svTake); // forgotten
}

// The waits between attempts for servers that behave in different ways;
// each attempt comes right after the wait before it.
TEST(ConnectionRules, BackoffStartsAgainOnlyAfterDataOrAMinuteUp) {
    enum TAttempt { Refused, ClosedAtOnce, UpFor59s, UpFor60s, CarriedData };
    const struct {
        const char* Description;
        std::vector<TAttempt> Attempts;
        std::vector<int> Delays;
    } cases[] = {
        {"a server that refuses every time", std::vector<TAttempt>(9, Refused),
         {1, 2, 4, 8, 16, 32, 60, 60, 60}},
        {"a server that takes each connection and closes it at once (an error with close)",
         std::vector<TAttempt>(8, ClosedAtOnce), {1, 2, 4, 8, 16, 32, 60, 60}},
        {"a report starts the waits again",
         {Refused, Refused, Refused, CarriedData, Refused}, {1, 2, 4, 1, 2}},
        {"a connection up for a minute starts them again",
         {Refused, Refused, UpFor60s, Refused}, {1, 2, 1, 2}},
        {"59 s up is not enough", {Refused, Refused, UpFor59s, Refused}, {1, 2, 4, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Description);
        TReconnectBackoff backoff;
        long long now = 1000;
        std::vector<int> delays;
        for (TAttempt attempt : c.Attempts) {
            if (attempt != Refused) {
                backoff.Connected(now);
                now += attempt == UpFor59s ? 59000 : attempt == UpFor60s ? 60000 : 200;
                if (attempt == CarriedData)
                    backoff.DataArrived();
            }
            delays.push_back(backoff.NextDelaySeconds(now));
            now += delays.back() * 1000LL;
        }
        EXPECT_EQ(delays, c.Delays);
    }
}

TEST(ConnectionRules, ConnectionIsDeadAfter150sOfSilence) {
    TLiveness liveness;
    liveness.Touch(1000);
    EXPECT_FALSE(liveness.IsDead(1000 + 149999));
    EXPECT_EQ(liveness.MsUntilDead(1000 + 149000), 1000);
    EXPECT_TRUE(liveness.IsDead(1000 + 150000));
    liveness.Touch(200000);
    EXPECT_FALSE(liveness.IsDead(300000));
}

// A server that takes the connection and never completes the handshake is
// given 20 s; once the connection is up the 150 s rule holds again.
TEST(ConnectionRules, AnUnansweredHandshakeIsDeadAfter20s) {
    TLiveness liveness;
    liveness.Opening(1000);
    EXPECT_TRUE(liveness.IsOpening());
    EXPECT_FALSE(liveness.IsDead(1000 + 19999));
    EXPECT_TRUE(liveness.IsDead(1000 + 20000));
    liveness.Opening(50000);
    liveness.Touch(55000);
    EXPECT_FALSE(liveness.IsOpening());
    EXPECT_FALSE(liveness.IsDead(55000 + 149999));
    EXPECT_TRUE(liveness.IsDead(55000 + 150000));
}

TEST(JstTime, IsoAndSlashTimesBecomeJst) {
    struct TCase {
        const char* Text;
        const char* Jst; // empty: refused
    };
    const TCase iso[] = {
        {"2011-03-11T14:46:18+09:00", "20110311144618"},
        {"2011-03-11T05:46:18Z", "20110311144618"},
        {"2021-12-31T15:00:00.999Z", "20220101000000"},
        {"2024-02-29T23:30:00-01:00", "20240301093000"},
        {"2023-02-29T00:00:00Z", ""},
        {"2011-03-11T14:46:18", ""},
        {"2011-03-11 14:46:18+09:00", ""},
        {"2011-03-11T14:46:18+09:00x", ""},
    };
    for (const TCase& c : iso) {
        const auto time = ParseIsoTime(c.Text);
        EXPECT_EQ(time ? FormatJst14(*time) : "", c.Jst) << c.Text;
    }
    EXPECT_EQ(FormatJst14(*ParseJstSlashTime("2024/01/01 16:10:09")), "20240101161009");
    EXPECT_FALSE(ParseJstSlashTime("2024/1/01 16:10:09").has_value());
    EXPECT_FALSE(ParseJstSlashTime("2024/01/01 24:10:09").has_value());
    EXPECT_EQ(*ParseJst14("20240101161009"), *ParseJstSlashTime("2024/01/01 16:10:09"));
    for (const char* bad : {"", "2024010116100", "20240101161009 ", "20240230161009", "2024x101161009"})
        EXPECT_FALSE(ParseJst14(bad).has_value()) << bad;
}

TEST(DmdataTicket, RequestAndAnswers) {
    EXPECT_EQ(nlohmann::json::parse(MakeTicketRequestBody({"eew.forecast"}, false)),
              nlohmann::json::parse(R"({"classifications":["eew.forecast"],"types":["VXSE45"],
                  "test":"no","appName":"Tobrel","formatMode":"json"})"));
    EXPECT_EQ(
        nlohmann::json::parse(MakeTicketRequestBody({"eew.forecast", "eew.warning"}, true))["test"],
        "including");
    EXPECT_EQ(nlohmann::json::parse(
                  MakeTicketRequestBody({"eew.forecast", "telegram.earthquake"}, false))["types"],
              nlohmann::json::parse(R"(["VXSE45","VXSE51","VXSE52","VXSE53","VTSE41","VTSE51",
                  "VTSE52","VXSE62","VYSE50","VYSE51","VYSE52"])"));
    EXPECT_EQ(BasicAuthorization("key"), "Basic a2V5Og==");

    const TTicketAnswer ok = ReadTicketAnswer(
        200,
        R"({"status":"ok","ticket":"Tik","websocket":{"id":1,"url":"wss://ws003.api.dmdata.jp/v2/websocket?ticket=Tik","protocol":["dmdata.v2"],"expiration":300},"classifications":["eew.forecast",7]})");
    EXPECT_TRUE(ok.Ok);
    EXPECT_EQ(ok.Url, "wss://ws003.api.dmdata.jp/v2/websocket?ticket=Tik");
    EXPECT_EQ(ok.Classifications, (std::vector<std::string>{"eew.forecast"}));

    struct TCase {
        int Status;
        const char* Body;
        const char* Message;
        int Retry;
    };
    const TCase failures[] = {
        {402, R"({"status":"error","error":{"message":"No contract.","code":402}})",
         "HTTP 402: no contract for the classifications asked for (No contract.); trying again "
         "later",
         300},
        {409,
         R"({"status":"error","error":{"message":"The maximum number of simultaneous connections is full.","code":409}})",
         "HTTP 409: the account's WebSocket connections are all in use (The maximum number of "
         "simultaneous connections is full.); trying again later",
         60},
        {401, "", "HTTP 401: the API key was refused; check [DMData] ApiKey", 300},
        {200, R"({"status":"ok","websocket":{"url":"http://x"}})",
         "the answer names no WebSocket URL", 0},
        {200, "<html>", "the answer is not JSON: ", 0},
        {500, "oops", "HTTP 500", 0},
        {0, "", "no answer from the socket API", 0},
    };
    for (const TCase& c : failures) {
        const TTicketAnswer answer = ReadTicketAnswer(c.Status, c.Body);
        EXPECT_FALSE(answer.Ok);
        EXPECT_EQ(answer.Message.substr(0, std::string(c.Message).size()), c.Message)
            << answer.Message;
        EXPECT_EQ(answer.RetryAfterSeconds, c.Retry) << c.Status;
    }
}

TEST(DmdataTicket, PlainConnectionsOnlyToThisMachine) {
    std::string reason;
    for (const char* url :
         {"https://api.dmdata.jp/v2/socket", "wss://ws-api.wolfx.jp/jma_eew",
          "http://127.0.0.1:8080/v2/socket", "ws://localhost:1/x", "ws://[::1]:9/"})
        EXPECT_TRUE(IsAllowedFeedUrl(url, reason)) << url;
    for (const char* url : {"http://api.dmdata.jp/v2/socket", "ws://10.0.0.1/", "ftp://x/",
                            "wss://user:pw@host/", "nothing", "ws://127.0.0.1.evil.example/"})
        EXPECT_FALSE(IsAllowedFeedUrl(url, reason)) << url;
    // A refused URL's reason keeps nothing of what stood before "@".
    EXPECT_FALSE(IsAllowedFeedUrl("wss://user:p@ss@host:9/a@b?k=v", reason));
    EXPECT_EQ(reason, "no user or key before \"@\" in a URL: wss://host:9/a@b?k=v");
    EXPECT_EQ(UrlForLog("wss://ws003.api.dmdata.jp/v2/websocket?ticket=Secret"),
              "wss://ws003.api.dmdata.jp");
}

TEST(FeedSettings, KeysDefaultsAndProblems) {
    TTempFolder folder;
    const std::string path = folder.File("Feed.ini");
    {
        TIniFile ini(path);
        ini.WriteString("Feed", "Source", "dmdata");
        ini.WriteString("Feed", "CAFile", "/etc/ca.pem");
        ini.WriteString("Location", "Latitude", "35.69");
        ini.WriteString("Location", "Longitude", "139.69");
        ini.WriteString("Location", "AreaCode", "351");
        ini.WriteString("Location", "Arv", "1.4");
        StoreApiKey(ini, "AKe.y-123");
        ini.WriteString("DMData", "Classifications", "eew.forecast, eew.warning");
        ini.UpdateFile();
    }
    const std::string bytes = ReadWholeFile(path);
    EXPECT_EQ(bytes.find("AKe.y-123"), std::string::npos); // scrambled
    EXPECT_NE(bytes.find("ApiKey=" + EncipherSecret("AKe.y-123")), std::string::npos);

    std::vector<std::string> problems, notes;
    const TFeedSettings settings = ReadFeedSettings(TIniFile(path), problems, &notes);
    EXPECT_TRUE(problems.empty());
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(settings.Source, TFeedSettings::fsDmdata);
    EXPECT_EQ(settings.CAFile, "/etc/ca.pem");
    ASSERT_TRUE(settings.Site.has_value());
    EXPECT_DOUBLE_EQ(settings.Site->Latitude, 35.69);
    EXPECT_DOUBLE_EQ(settings.Site->Arv, 1.4);
    EXPECT_EQ(settings.AreaCode, 351);
    EXPECT_EQ(settings.ApiKey, "AKe.y-123");
    EXPECT_EQ(settings.ApiUrl, "https://api.dmdata.jp/v2/socket");
    EXPECT_EQ(settings.Classifications, (std::vector<std::string>{"eew.forecast", "eew.warning"}));
    EXPECT_EQ(settings.WolfxUrl, "wss://ws-api.wolfx.jp/jma_eew");
    EXPECT_FALSE(FeedSettingsBlocker(settings).Blocks());

    WriteWholeFile(path, "[Feed]\r\nSource=nhk\r\n[Location]\r\nLatitude=95\r\nLongitude=abc\r\n"
                         "AreaCode=1000\r\nArv=-1\r\n");
    problems.clear();
    const TFeedSettings bad = ReadFeedSettings(TIniFile(path), problems);
    ASSERT_EQ(problems.size(), 5u);
    EXPECT_EQ(problems[0], "[Feed] Source=nhk is none of dmdata, wolfx and p2pquake");
    EXPECT_EQ(problems[1], "[Location] Latitude=95 is not a number from -90 to 90");
    EXPECT_EQ(bad.Source, TFeedSettings::fsNone);
    EXPECT_FALSE(bad.Site.has_value());
    EXPECT_EQ(bad.AreaCode, 350);
    EXPECT_EQ(bad.Classifications,
              (std::vector<std::string>{"eew.forecast", "telegram.earthquake"}));
    EXPECT_EQ(bad.WolfxEqlistUrl, "wss://ws-api.wolfx.jp/jma_eqlist");

    // Warnings alone carry no VXSE45; a missing area code is said with its default.
    WriteWholeFile(path, "[Feed]\r\nSource=dmdata\r\n[DMData]\r\nClassifications=eew.warning\r\n");
    problems.clear();
    ReadFeedSettings(TIniFile(path), problems, &notes);
    EXPECT_EQ(problems, (std::vector<std::string>{
                            "[DMData] Classifications=eew.warning cannot carry VXSE45: add "
                            "eew.forecast"}));
    EXPECT_EQ(notes,
              (std::vector<std::string>{"no [Location] AreaCode: Tobrel is sent the default 350"}));
}

// Settings the feed cannot start with: the log's reason and the page's text.
TEST(FeedSettings, WhatKeepsTheFeedFromStarting) {
    TFeedSettings none;
    TFeedSettings keyless;
    keyless.Source = TFeedSettings::fsDmdata;
    TFeedSettings plainApi = keyless;
    plainApi.ApiKey = "key";
    plainApi.ApiUrl = "http://api.example.jp/v2/socket";
    TFeedSettings secretUrl;
    secretUrl.Source = TFeedSettings::fsWolfx;
    secretUrl.WolfxUrl = "wss://user:secret-key@ws.example.jp/jma_eew";
    TFeedSettings local;
    local.Source = TFeedSettings::fsWolfx;
    local.WolfxUrl = "ws://127.0.0.1:9000/jma_eew";
    const struct {
        const TFeedSettings& Settings;
        const char* Reason;
        const char* Text;
    } cases[] = {
        {none, "no source: set [Feed] Sources to dmdata, wolfx or p2pquake",
         "受信元が選ばれていません（[Feed] Sources）"},
        {keyless, "no API key: store one with --store-api-key", "DM-D.S.S の API キーがありません"},
        {plainApi,
         "[DMData] ApiUrl refused: http without TLS is taken only for this machine: "
         "http://api.example.jp",
         "[DMData] ApiUrl を使えません: http without TLS is taken only for this machine: "
         "http://api.example.jp"},
        // What stands before "@" never reaches the log or the page.
        {secretUrl,
         "[Wolfx] Url refused: no user or key before \"@\" in a URL: wss://ws.example.jp/jma_eew",
         "[Wolfx] Url を使えません: no user or key before \"@\" in a URL: "
         "wss://ws.example.jp/jma_eew"},
        {local, "", ""},
    };
    for (const auto& c : cases) {
        const TFeedBlocker blocker = FeedSettingsBlocker(c.Settings);
        EXPECT_EQ(blocker.Reason, c.Reason);
        EXPECT_EQ(blocker.Text, c.Text);
        EXPECT_EQ(blocker.Blocks(), *c.Reason != '\0');
    }
}

TEST(FeedSettings, MapSwitch) {
    TTempFolder folder;
    const struct {
        const char* Ini;
        bool Enabled;
        const char* Problem;
    } cases[] = {
        {"", true, ""},
        {"[Map]\r\nEnabled=0\r\n", false, ""},
        {"[Map]\r\nEnabled= 1 \r\n", true, ""},
        {"[Map]\r\nEnabled=no\r\n", true, "[Map] Enabled=no is neither 0 nor 1: the pictures stay on"},
    };
    for (const auto& row : cases) {
        WriteWholeFile(folder.File("Feed.ini"), row.Ini);
        std::vector<std::string> problems;
        const TFeedSettings settings = ReadFeedSettings(TIniFile(folder.File("Feed.ini")), problems);
        EXPECT_EQ(settings.MapEnabled, row.Enabled) << row.Ini;
        EXPECT_EQ(problems.empty() ? "" : problems[0], std::string(row.Problem)) << row.Ini;
    }
}

TEST(FeedReceiver, OrdersLogsAndDelivers) {
    std::vector<std::string> lines, log;
    TFeedReceiver receiver(
        TFeedReceiver::frWolfx, std::nullopt,
        [&](const std::string& label, const std::string& text) {
            log.push_back(label + ":" + text);
        },
        [&](const std::string& line) { lines.push_back(line); },
        [] { return *ParseIsoTime("2024-01-01T07:10:23Z"); });
    auto eew = [](int serial, bool cancel) {
        return nlohmann::json{{"type", "jma_eew"},
                              {"EventID", "E"},
                              {"Serial", serial},
                              {"isCancel", cancel},
                              {"AnnouncedTime", "2024/01/01 16:10:22"}}
            .dump();
    };
    EXPECT_TRUE(receiver.HandleMessage(eew(2, false)).Line.has_value());
    EXPECT_FALSE(receiver.HandleMessage(eew(1, false)).Line.has_value());
    EXPECT_TRUE(receiver.HandleMessage(eew(2, true)).Line.has_value());
    receiver.HandleMessage("{broken");
    receiver.HandleMessage(
        json{{"type", "jma_eew"}, {"EventID", std::string(65, '9')}, {"Serial", 1}}.dump());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 51), "0,E,2,0,20240101161022,20240101161023,,,,,,,,不明");
    EXPECT_EQ(lines[1].substr(0, 38), "3,E,2,0,20240101161022,20240101161023,");
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[4], "Decode:an event id of 65 bytes");
    EXPECT_EQ(log[1], "Report:event E serial 1 dropped: a later serial came first");
    EXPECT_EQ(log[3].substr(0, 12), "Decode:not J");

    // A picture for each report but a cancellation; its number is field 20.
    std::vector<int> pictured;
    receiver.SetPictureMaker([&](const TFeedReport& report) {
        pictured.push_back(report.Serial);
        return std::string("0042");
    });
    receiver.HandleMessage(eew(5, false));
    receiver.HandleMessage(eew(5, true));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(pictured, std::vector<int>{5});
    auto field20 = [](const std::string& line) {
        std::size_t pos = 0;
        for (int i = 0; i < 19; ++i)
            pos = line.find(',', pos) + 1;
        return line.substr(pos, line.find(',', pos) - pos);
    };
    EXPECT_EQ(field20(lines[2]), "0042");
    EXPECT_EQ(field20(lines[3]), "");

    TFeedReceiver dmdata(
        TFeedReceiver::frDmdata, std::nullopt, [](auto&, auto&) {}, [](const std::string&) {});
    EXPECT_EQ(dmdata.HandleMessage(R"({"type":"ping","pingId":"7"})").Reply,
              R"({"pingId":"7","type":"pong"})");
    EXPECT_TRUE(dmdata.HandleMessage(R"({"type":"error","error":"bye","code":4808,"close":true})")
                    .Reconnect);
}

// From a source's message to the record line, for the reports that matter
// most: a warning over 60 areas and a PLUM-only report.
TEST(FeedReceiver, BigWarningsAndPlumReportsReachTheLineWhole) {
    std::vector<std::string> lines;
    auto ignore = [](const std::string&, const std::string&) {};
    auto deliver = [&](const std::string& line) { lines.push_back(line); };
    auto clock = [] { return *ParseIsoTime("2011-03-11T05:46:49Z"); };
    TFeedReceiver dmdata(TFeedReceiver::frDmdata, std::nullopt, ignore, deliver, clock);
    TFeedReceiver wolfx(TFeedReceiver::frWolfx, std::nullopt, ignore, deliver, clock);

    json regions = json::array();
    std::string codes;
    for (int code = 200; code < 264; ++code) {
        regions.push_back({{"code", std::to_string(code)}, {"name", "地域"}});
        codes += std::to_string(code);
    }
    const json warning{
        {"_schema", {{"type", "eew-information"}}},
        {"status", "通常"},
        {"eventId", "20110311144640"},
        {"serialNo", "23"},
        {"reportDateTime", "2011-03-11T14:48:18+09:00"},
        {"body",
         {{"regions", regions},
          {"earthquake",
           {{"originTime", "2011-03-11T14:46:18+09:00"},
            {"hypocenter",
             {{"code", "288"},
              {"name", "三陸沖"},
              {"coordinate",
               {{"latitude", {{"value", "38.1000"}}}, {"longitude", {{"value", "142.9000"}}}}},
              {"depth", {{"value", "10"}}},
              {"accuracy", {{"epicenters", {"4", "4"}}}}}},
            {"magnitude", {{"value", "8.1"}}}}}}}};
    ASSERT_TRUE(dmdata.HandleMessage(DmdataData(warning.dump())).Line);
    // JMA names no area's forecast: the feed's own estimates, all of them.
    const std::string forecasts = lines.back().substr(lines.back().rfind(',') + 1);
    EXPECT_EQ(lines.back().substr(0, lines.back().rfind(',')),
              "0,20110311144640,23,0,20110311144818,20110311144649,20110311144618,"
              "三陸沖,288,38.10N 142.90E,8.1,10,,不明,,,0," +
                  codes + ",正常,,,");
    EXPECT_FALSE(forecasts.empty());
    for (std::size_t at = 0; at < forecasts.size(); at = forecasts.find('/', at) + 1) {
        EXPECT_EQ(forecasts[at], '*') << forecasts;
        if (forecasts.find('/', at) == std::string::npos)
            break;
    }

    const json plum{{"type", "jma_eew"},
                    {"EventID", "20240101161011"},
                    {"Serial", 1},
                    {"AnnouncedTime", "2024/01/01 16:10:22"},
                    {"OriginTime", "2024/01/01 16:10:09"},
                    {"Hypocenter", "石川県能登地方"},
                    {"Latitude", 37.5},
                    {"Longitude", 137.2},
                    {"Magunitude", 1.0},
                    {"Depth", 10},
                    {"MaxIntensity", "5弱"},
                    {"isAssumption", true},
                    {"OriginalText", "37 03 00 240101161022 C11 240101161009 ND20240101161011 "
                                     "NCN001 JD////////////// JN/// 390 N375 E1372 010 10 5- "
                                     "RK11/// RT01/// RC0//// EBI 390 S5-04 ////// 11 9999="}};
    ASSERT_TRUE(wolfx.HandleMessage(plum.dump()).Line);
    EXPECT_EQ(lines.back(), "0,20240101161011,1,0,20240101161022,20110311144649,20240101161009,"
                            "石川県能登地方,390,37.50N 137.20E,,,,5弱,,,4,390,仮定震源,,,,5-:390");
}

// A server's text reaches the feed's log as one line of at most 300 bytes.
TEST(FeedReceiver, ServerTextIsLoggedAsOneShortLine) {
    std::vector<std::string> log;
    TFeedReceiver receiver(
        TFeedReceiver::frDmdata, std::nullopt,
        [&](const std::string& label, const std::string& text) {
            log.push_back(label + ":" + text);
        },
        [](const std::string&) {});
    std::string long_text = "first line\r\nsecond line\n";
    for (int i = 0; i < 200; ++i)
        long_text += "震";
    receiver.HandleMessage(json{{"type", "error"}, {"error", long_text}, {"close", true}}.dump());
    receiver.HandleMessage(json{{"type", long_text}}.dump());
    ASSERT_EQ(log.size(), 2u);
    for (const std::string& line : log) {
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        EXPECT_NE(line.find("first line  second line "), std::string::npos) << line;
    }
    const std::string text = ServerTextForLog(long_text);
    EXPECT_LE(text.size(), 300u);
    EXPECT_GE(text.size(), 298u);
    EXPECT_EQ(text.substr(text.size() - 3), "震"); // cut between characters
}

// A service that refuses the earthquake classification leaves the early
// warnings, once: the feed asks for them alone from then on.
TEST(ClassificationChoice, GivesUpWhatTheServiceRefusesAndKeepsTheWarnings) {
    const std::vector<std::string> both{"eew.forecast", "telegram.earthquake"};
    const std::vector<std::string> warnings{"eew.forecast"};
    {
        TClassificationChoice choice(both);
        EXPECT_EQ(choice.ToAsk(), both);
        EXPECT_FALSE(choice.Refused(409)); // busy: the usual back-off, nothing given up
        EXPECT_FALSE(choice.Refused(401));
        EXPECT_TRUE(choice.Notice().empty());
        EXPECT_TRUE(choice.Refused(402));
        EXPECT_EQ(choice.ToAsk(), warnings);
        EXPECT_EQ(choice.GivenUp(), (std::vector<std::string>{"telegram.earthquake"}));
        EXPECT_NE(choice.Notice().find("地震・津波関連"), std::string::npos) << choice.Notice();
        // Refused again without extras: no contract for the warnings either.
        EXPECT_FALSE(choice.Refused(402));
        EXPECT_EQ(choice.ToAsk(), warnings);
    }
    {
        TClassificationChoice choice(both);
        EXPECT_FALSE(choice.Granted({}));      // the answer names none: nothing known
        EXPECT_FALSE(choice.Granted(both));
        EXPECT_TRUE(choice.Granted(warnings)); // granted fewer than asked
        EXPECT_EQ(choice.ToAsk(), warnings);
        EXPECT_FALSE(choice.Granted(warnings));
    }
    {
        // Without an early-warning classification nothing is given up.
        TClassificationChoice choice({"telegram.earthquake"});
        EXPECT_FALSE(choice.Refused(403));
        EXPECT_EQ(choice.ToAsk(), (std::vector<std::string>{"telegram.earthquake"}));
    }
}
