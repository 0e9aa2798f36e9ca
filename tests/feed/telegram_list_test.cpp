#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "feed/dmdata_catch_up.h"
#include "feed/dmdata_telegram_list.h"
#include "jma/body_decoding.h"

using namespace tobrel;
using nlohmann::json;

namespace {

// An item of the list as telegram.list.md shows it, for formatMode=json.
json Item(const std::string& name, const std::string& type,
          const std::string& classification = "telegram.earthquake",
          const std::string& format = "json") {
    const std::string id = DataId(name);
    return {{"serial", 1},
            {"classification", classification},
            {"id", id},
            {"head",
             {{"type", type},
              {"author", "JPOS"},
              {"time", "2024-01-01T07:12:00.000Z"},
              {"designation", nullptr},
              {"test", false}}},
            {"receivedTime", "2024-01-01T07:12:02.000Z"},
            {"schema", {{"type", "earthquake-information"}, {"version", "1.1.0"}}},
            {"format", format},
            {"url", "https://data.api.dmdata.jp/v1/" + id}};
}

json Answer(json items,
            const std::string& pooling = "cG9sbGluZyAgICAgNzM0MzE=", const std::string& next = "") {
    json answer{{"responseId", "8359288359fc5bb9"},
                {"responseTime", "2024-01-01T07:13:00.000Z"},
                {"status", "ok"},
                {"items", std::move(items)},
                {"nextPooling", pooling},
                {"nextPoolingInterval", 1600}};
    if (!next.empty())
        answer["nextToken"] = next;
    return answer;
}

std::string Error(int code, const std::string& message) {
    return json{{"responseId", "66d23c0cede77d82"},
                {"responseTime", "2024-01-01T07:13:00.000Z"},
                {"status", "error"},
                {"error", {{"message", message}, {"code", code}}}}
        .dump();
}

std::vector<std::string> Types(const std::vector<TTelegramListItem>& items) {
    std::vector<std::string> types;
    for (const TTelegramListItem& item : items)
        types.push_back(item.Head.Type);
    return types;
}

const auto NothingSeen = [](std::string_view) { return false; };

} // namespace

TEST(TelegramList, TheAnswerItsItemsAndItsCursors) {
    json items = json::array({Item("b", "VTSE41"), Item("a", "VPWW54", "telegram.weather", "xml")});
    items[1]["id"] = "ABCDEF" + DataId("a").substr(6); // upper-case hex is the same id
    const TTelegramList list = ReadTelegramList(200, Answer(items, "pool", "next").dump());
    ASSERT_TRUE(list.Ok) << list.Message;
    EXPECT_TRUE(list.Message.empty());
    ASSERT_EQ(list.Items.size(), 2u);
    const TDmdataHead& head = list.Items[0].Head;
    EXPECT_EQ(head.Id, DataId("b"));
    EXPECT_EQ(head.Classification, "telegram.earthquake");
    EXPECT_EQ(head.Type, "VTSE41");
    EXPECT_EQ(head.Format, "json");
    EXPECT_EQ(head.TimeMs, 1704093122000LL); // receivedTime
    EXPECT_EQ(list.Items[0].Url, "https://data.api.dmdata.jp/v1/" + DataId("b"));
    EXPECT_EQ(list.Items[1].Head.Id, "abcdef" + DataId("a").substr(6));
    EXPECT_EQ(list.NextPooling, "pool");
    EXPECT_EQ(list.NextToken, "next");
    EXPECT_EQ(list.PoolingIntervalMs, 1600);
}

TEST(TelegramList, GarbageAndRefusalsAreReadWithTheirReason) {
    const json good = Answer(json::array({Item("a", "VXSE53")}));
    json noCursor = good;
    noCursor.erase("nextPooling");
    json spacedCursor = good;
    spacedCursor["nextPooling"] = "a b";
    json noItems = good;
    noItems.erase("items");
    const struct {
        const char* Description;
        int Status;
        std::string Body;
        int Code;
        bool PermissionMissing;
        const char* Reason;
    } cases[] = {
        {"not JSON", 200, "{\"status\":", 200, false, "not JSON"},
        {"an array", 200, "[]", 200, false, "not a telegram list"},
        {"no items", 200, noItems.dump(), 200, false, "not a telegram list"},
        {"no cursor", 200, noCursor.dump(), 200, false, "nextPooling"},
        {"a cursor that cannot go into a URL", 200, spacedCursor.dump(), 200, false, "nextPooling"},
        {"larger than the bound", 200, good.dump() + std::string(MaxTelegramListBytes, ' '), 200,
         false, "larger than"},
        {"no answer", 0, "", 0, false, "no answer"},
        {"key refused", 401, Error(401, "Authorization required."), 401, true, "telegram.list"},
        {"key without the list's permission", 403,
         Error(403, "Insufficient scope for telegram.list."), 403, true, "Insufficient scope"},
        {"an error answer under 200", 200, Error(403, "Insufficient scope."), 403, true,
         "telegram.list"},
        {"rate limit, body not JSON", 429, "Too Many Requests", 429, false, "HTTP 429"},
        {"a server message with a line break", 500, Error(500, "broken\r\nX-Injected: 1"), 500,
         false, "broken  X-Injected: 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Description);
        const TTelegramList list = ReadTelegramList(c.Status, c.Body);
        EXPECT_FALSE(list.Ok);
        EXPECT_TRUE(list.Items.empty());
        EXPECT_EQ(list.Code, c.Code);
        EXPECT_EQ(list.PermissionMissing, c.PermissionMissing);
        EXPECT_NE(list.Message.find(c.Reason), std::string::npos) << list.Message;
        EXPECT_EQ(list.Message.find('\n'), std::string::npos);
    }
}

TEST(TelegramList, ItemsThatAreNotWholeAreLeftOutAndTheListIsBounded) {
    json items = json::array();
    for (const char* broken :
         {"short id", "number id", "no url", "no head", "bad type", "not object"})
        items.push_back(Item(broken, "VXSE53"));
    items[0]["id"] = DataId("x").substr(1);
    items[1]["id"] = 12;
    items[2].erase("url");
    items[3].erase("head");
    items[4]["head"]["type"] = "VXSE53&x=1";
    items[5] = "item";
    items.push_back(Item("whole", "VXSE53"));
    for (int i = 0; i < 120; ++i)
        items.push_back(Item("many" + std::to_string(i), "VXSE53"));
    const TTelegramList list = ReadTelegramList(200, Answer(items).dump());
    ASSERT_TRUE(list.Ok) << list.Message;
    ASSERT_EQ(list.Items.size(), MaxTelegramListItems);
    EXPECT_EQ(list.Items[0].Head.Id, DataId("whole"));
    EXPECT_NE(list.Message.find("27 of 127 items left out, the first: an item whose id"),
              std::string::npos)
        << list.Message;
}

TEST(TelegramCatchUp, TheCursorIsTakenFirstAndWhatWasMissedIsFetchedOldestFirst) {
    TDmdataCatchUp catchUp("https://api.dmdata.jp/v2/socket", {"telegram.earthquake"}, false);
    EXPECT_FALSE(catchUp.HasCursor());
    EXPECT_EQ(catchUp.ListUrl(), "https://api.dmdata.jp/v2/telegram?formatMode=json&limit=100");

    // At the first connect what is listed is old: only the cursor is taken.
    auto plan =
        catchUp.Answered(ReadTelegramList(200, Answer(json::array({Item("old", "VXSE53")})).dump()),
                         TDmdataCatchUp::akCursor, NothingSeen);
    EXPECT_TRUE(plan.Fetch.empty());
    EXPECT_EQ(catchUp.ListUrl(), "https://api.dmdata.jp/v2/telegram?formatMode=json&limit=100"
                                 "&cursorToken=cG9sbGluZyAgICAgNzM0MzE%3D");

    json test = Item("test", "VXSE53");
    test["head"]["test"] = true;
    json foreign = Item("foreign", "VXSE53");
    foreign["url"] = "https://data.api.dmdata.jp.evil.example/v1/x";
    // Newest first, as the list gives them.
    const json items = json::array({
        Item("VTSE41 b", "VTSE41"),
        Item("VXSE53 live", "VXSE53"),
        Item("weather", "VPWW54", "telegram.weather", "xml"),
        Item("volcano", "VFVO50", "telegram.volcano"),
        Item("VXSE53 xml", "VXSE53", "telegram.earthquake", "xml"),
        Item("VTSE41 b", "VTSE41"),
        test,
        foreign,
        Item("unknown type", "VZSE40"),
        Item("VXSE51 a", "VXSE51"),
    });
    auto seen = [](std::string_view id) { return id == DataId("VXSE53 live"); };
    plan = catchUp.Answered(ReadTelegramList(200, Answer(items, "later").dump()),
                            TDmdataCatchUp::akCatchUp, seen);
    EXPECT_EQ(Types(plan.Fetch), (std::vector<std::string>{"VXSE51", "VTSE41"}));
    EXPECT_EQ(plan.Fetch[1].Head.Id, DataId("VTSE41 b"));
    EXPECT_TRUE(plan.MoreUrl.empty());
    EXPECT_NE(plan.Line.find("1 telegrams left out: their url"), std::string::npos) << plan.Line;
    EXPECT_EQ(catchUp.ListUrl(),
              "https://api.dmdata.jp/v2/telegram?formatMode=json&limit=100&cursorToken=later");
}

TEST(TelegramCatchUp, PagesAreFollowedToABoundAndFetchedOldestFirst) {
    TDmdataCatchUp catchUp("https://api.dmdata.jp/v2/socket", {"telegram.earthquake"}, true);
    catchUp.Answered(ReadTelegramList(200, Answer(json::array(), "c0").dump()),
                     TDmdataCatchUp::akCursor, NothingSeen);
    auto plan = catchUp.Answered(
        ReadTelegramList(200, Answer(json::array({Item("p1", "VXSE53")}), "c1", "n/1").dump()),
        TDmdataCatchUp::akCatchUp, NothingSeen);
    EXPECT_TRUE(plan.Fetch.empty());
    EXPECT_EQ(plan.MoreUrl, "https://api.dmdata.jp/v2/telegram?formatMode=json&limit=100"
                            "&test=including&cursorToken=n%2F1");
    // The same telegram on two pages is fetched once.
    plan = catchUp.Answered(
        ReadTelegramList(
            200, Answer(json::array({Item("p1", "VXSE53"), Item("p2", "VTSE41")}), "c2").dump()),
        TDmdataCatchUp::akMore, NothingSeen);
    EXPECT_TRUE(plan.MoreUrl.empty());
    EXPECT_EQ(Types(plan.Fetch), (std::vector<std::string>{"VTSE41", "VXSE53"}));
    // The cursor is the first page's.
    EXPECT_NE(catchUp.ListUrl().find("cursorToken=c1"), std::string::npos);

    // A list that never ends stops at the bound, and what was read is fetched.
    plan = catchUp.Answered(
        ReadTelegramList(200, Answer(json::array({Item("0", "VXSE53")}), "c", "n").dump()),
        TDmdataCatchUp::akCatchUp, NothingSeen);
    int pages = 1;
    while (!plan.MoreUrl.empty() && pages < 100) {
        plan = catchUp.Answered(
            ReadTelegramList(
                200, Answer(json::array({Item(std::to_string(pages), "VXSE53")}), "c", "n").dump()),
            TDmdataCatchUp::akMore, NothingSeen);
        ++pages;
    }
    EXPECT_EQ(pages, TDmdataCatchUp::MaxPages);
    EXPECT_EQ(plan.Fetch.size(), static_cast<std::size_t>(TDmdataCatchUp::MaxPages));
    EXPECT_EQ(plan.Fetch.front().Head.Id, DataId(std::to_string(TDmdataCatchUp::MaxPages - 1)));
    EXPECT_NE(plan.Line.find("the oldest telegrams are left out"), std::string::npos);

    // A page that fails after the first still gives what came before it.
    catchUp.Answered(
        ReadTelegramList(200, Answer(json::array({Item("q1", "VXSE53")}), "c", "n").dump()),
        TDmdataCatchUp::akCatchUp, NothingSeen);
    plan = catchUp.Answered(ReadTelegramList(503, "busy"), TDmdataCatchUp::akMore, NothingSeen);
    EXPECT_EQ(plan.Fetch.size(), 1u);
    EXPECT_TRUE(plan.TryAgain);
}

TEST(TelegramCatchUp, FailuresKeepTheCursorAndAMissingPermissionTurnsItOffOnce) {
    TDmdataCatchUp catchUp("https://api.dmdata.jp/v2/socket", {"telegram.earthquake"}, false);
    catchUp.Answered(ReadTelegramList(200, Answer(json::array(), "c0").dump()),
                     TDmdataCatchUp::akCursor, NothingSeen);
    const std::string url = catchUp.ListUrl();
    for (int status : {0, 429, 503}) {
        const auto plan =
            catchUp.Answered(ReadTelegramList(status, ""), TDmdataCatchUp::akCatchUp, NothingSeen);
        EXPECT_TRUE(plan.TryAgain) << status;
        EXPECT_FALSE(plan.TurnedOff);
        EXPECT_EQ(catchUp.ListUrl(), url);
    }
    auto plan = catchUp.Answered(
        ReadTelegramList(400, Error(400, "Unexpected data  of search query `cursorToken`.")),
        TDmdataCatchUp::akCatchUp, NothingSeen);
    EXPECT_TRUE(plan.TryAgain);
    EXPECT_FALSE(catchUp.HasCursor());
    EXPECT_NE(plan.Line.find("cursor was refused"), std::string::npos) << plan.Line;

    EXPECT_EQ(catchUp.BodyRefused(404), "a listed telegram's body: HTTP 404; left out");
    EXPECT_FALSE(catchUp.IsOff());
    EXPECT_TRUE(catchUp.Notice().empty());

    for (const bool byBody : {false, true}) {
        TDmdataCatchUp refused("https://api.dmdata.jp/v2/socket", {"telegram.earthquake"}, false);
        const std::string line =
            byBody ? refused.BodyRefused(403)
                   : refused
                         .Answered(ReadTelegramList(403, Error(403, "Insufficient scope.")),
                                   TDmdataCatchUp::akCursor, NothingSeen)
                         .Line;
        EXPECT_NE(line.find(byBody ? "telegram.data" : "telegram.list"), std::string::npos) << line;
        EXPECT_TRUE(refused.IsOff());
        EXPECT_NE(refused.Notice().find("権限がない"), std::string::npos);
        // Off, it plans nothing more and says nothing more.
        const auto after = refused.Answered(
            ReadTelegramList(200, Answer(json::array({Item("a", "VXSE53")})).dump()),
            TDmdataCatchUp::akCatchUp, NothingSeen);
        EXPECT_TRUE(after.Fetch.empty());
        EXPECT_TRUE(after.Line.empty());
    }
}

TEST(TelegramCatchUp, BodiesAreFetchedOnlyFromTheApisSite) {
    const struct {
        const char* ApiUrl;
        const char* Url;
        bool Allowed;
    } cases[] = {
        {"https://api.dmdata.jp/v2/socket", "https://data.api.dmdata.jp/v1/x", true},
        {"https://api.dmdata.jp/v2/socket", "https://API.dmdata.jp/v1/x", true},
        {"https://api.dmdata.jp/v2/socket", "http://data.api.dmdata.jp/v1/x", false},
        {"https://api.dmdata.jp/v2/socket", "https://evil.example/v1/x", false},
        {"https://api.dmdata.jp/v2/socket", "https://evildmdata.jp/v1/x", false},
        {"https://api.dmdata.jp/v2/socket", "https://dmdata.jp.evil.example/v1/x", false},
        {"https://api.dmdata.jp/v2/socket", "https://key@data.api.dmdata.jp/v1/x", false},
        {"https://api.dmdata.jp/v2/socket", "data.api.dmdata.jp/v1/x", false},
        {"http://127.0.0.1:8080/v2/socket", "http://127.0.0.1:9090/v1/x", true},
        {"http://127.0.0.1:8080/v2/socket", "http://localhost:8080/v1/x", false},
        {"http://127.0.0.1:8080/v2/socket", "http://10.0.0.1:8080/v1/x", false},
        {"https://dmdata.jp/v2/socket", "https://a.jp/v1/x", false},
    };
    for (const auto& c : cases) {
        const TDmdataCatchUp catchUp(c.ApiUrl, {"telegram.earthquake"}, false);
        EXPECT_EQ(catchUp.IsBodyUrl(c.Url), c.Allowed) << c.ApiUrl << " " << c.Url;
    }
    EXPECT_TRUE(TDmdataCatchUp("not a url", {}, false).IsOff());
}
