#include <chrono>

#include "channel_fixture.h"
#include "json_schema_check.h"
#include "posting/webhook_body.h"
#include "posting_records.h"

namespace tobrel::test {
namespace {

using ::testing::HasSubstr;
using TWebhookTest = TChannelTest;

// Loaded once when the test program starts, and used by both schema checks in the first test.
const std::string Schema = SourceFile("resources/tobrel-webhook.schema.json");

TEST_F(TWebhookTest, EachBulletinIsSignedAndValidAgainstTheSchema) {
    auto webhook = Webhook();
    TEew drill;
    drill.Kind = "1";
    TEew cancelled;
    cancelled.Kind = "3";
    TEew last;
    last.Number = 7;
    last.Final = "1";
    struct TCase {
        std::string Record;
        const char* Kind;
        nlohmann::json Status;
        nlohmann::json InfoType;
        nlohmann::json EventId;
        nlohmann::json Number;
        nlohmann::json Final;
    };
    // Each case gives the record line and the fields its body must carry; null means the body
    // holds JSON null there. The empty record stands for a plain text post of kind "text". The
    // cancellation keeps only the first 40 characters of its line and must still come out as
    // info_type cancellation.
    const TCase cases[] = {
        {last.Line(), "eew", "real", "issued", "20140413181612", "7", true},
        {drill.Line(), "eew", "drill", "issued", "20140413181612", "1", false},
        {cancelled.Line().substr(0, 40), "eew", "real", "cancellation", "20140413181612", "1", false},
        {Kmm("20140417210548", 2, "2.5"), "strong_motion", "real", "issued", "20140417210548", "2",
         nullptr},
        {QuakeInfo("3", "1", "2", "20140413230000"), "quake_info", "real", "correction",
         "20140413181612", "2", nullptr},
        {QuakeInfo("1", "0", "", "20140413225000", "5+", "5+:220", "0", ""), "quake_info", "real",
         "issued", nullptr, nullptr, nullptr},
        {TsunamiInfo("3", "0", "20140413230000"), "tsunami_info", "real", "issued",
         "20140413181612", nullptr, nullptr},
        {"71,2,0,0,20140413181612,3,20140413230000,1,釜石;岩手県;;;;1.2m;;,,,,,,",
         "tsunami_observation", "real", "issued", "20140413181612", "3", nullptr},
        {"61,3,1,1,20140413181612,1,20140413230000", "long_period", "drill", "correction",
         "20140413181612", "1", nullptr},
        {"8,1,0,0,20240808191500,,20240808191500,巨大地震注意,t,h,", "nankai", "real", "issued",
         "20240808191500", nullptr, nullptr},
        {"", "text", nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    const auto arrived = std::chrono::system_clock::time_point(std::chrono::milliseconds(1647441401300));
    std::vector<nlohmann::json> bodies;
    int n = 0;
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Record);
        TPostRequest request{"第1報\r\n震源 福島県沖", n % 2 ? "" : FPicture, {}, "key" + std::to_string(++n)};
        request.Record = test.Record;
        request.Description = {"地図。", "震度5強 福島県"};
        request.Fields = {{"震央地名", "福島県沖"}, {"マグニチュード", "5.1"}};
        request.Arrived = arrived;
        const TPostResult result = webhook.Post(request);
        ASSERT_TRUE(result.Ok) << result.Message << "\n" << Problems();
        const auto delivery = FReceiver.Deliveries().back();
        // The delivery id is the request's key with "-Webhook" appended, so the same bulletin
        // keeps one id on every try.
        EXPECT_EQ(delivery.Id, "key" + std::to_string(n) + "-Webhook");
        const nlohmann::json& body = delivery.Json;
        EXPECT_EQ(body["delivery"], delivery.Id);
        EXPECT_EQ(body["kind"], test.Kind);
        if (!test.Record.empty()) {
            // record_type is the record's first comma-separated field read as a number; for
            // example, "71,2,..." gives 71.
            EXPECT_EQ(body["record_type"], std::stoi(test.Record.substr(0, test.Record.find(','))));
        }
        EXPECT_EQ(body["status"], test.Status);
        EXPECT_EQ(body["info_type"], test.InfoType);
        EXPECT_EQ(body["event_id"], test.EventId);
        EXPECT_EQ(body["report_number"], test.Number);
        EXPECT_EQ(body["final"], test.Final);
        // The CRLF in the request text must arrive as a bare LF.
        EXPECT_EQ(body["text"], "第1報\n震源 福島県沖");
        // The arrival time, given in milliseconds, must be written with its milliseconds and a
        // +09:00 offset.
        EXPECT_EQ(body["arrived_at"], "2022-03-16T23:36:41.300+09:00");
        EXPECT_EQ(body["fields"]["震央地名"], "福島県沖");
        EXPECT_EQ(body["record"], test.Record.empty() ? nlohmann::json() : nlohmann::json(test.Record));
        if (n % 2) {
            ASSERT_TRUE(body["picture"].is_object());
            // The two description parts are joined with no separator between them.
            EXPECT_EQ(body["picture"]["description"], "地図。震度5強 福島県");
            EXPECT_EQ(body["picture"]["width"], 1200);
            EXPECT_EQ(body["picture"]["height"], 675);
            EXPECT_EQ(body["picture"]["base64"].get<std::string>().substr(0, 12), "iVBORw0KGgoA");
        } else {
            EXPECT_TRUE(body["picture"].is_null());
        }
        bodies.push_back(body);
    }
    EXPECT_EQ(Problems(), "");
    // The ping body goes into the same list, so the schema covers it as well as the bulletins.
    bodies.push_back(WebhookPing("ping-1"));
    EXPECT_EQ(SchemaProblems(Schema, bodies), "");

    // The check would see a body that breaks the schema.
    nlohmann::json broken = bodies[0];
    broken.erase("delivery");
    broken["status"] = "rehearsal";
    // broken is second in the list, and the check names it "document 2", so documents are counted
    // from 1.
    EXPECT_THAT(SchemaProblems(Schema, {bodies[1], broken}), HasSubstr("document 2"));
}

TEST_F(TWebhookTest, ATryAfterALostAnswerSendsTheSameDeliveryAndBody) {
    auto webhook = Webhook();
    EXPECT_TRUE(webhook.RetriesSafely());
    // The receiver takes the first try and then fails its answer.
    FReceiver.Fail(503, 1, true);
    TPostRequest request{"第1報", FPicture, {}, "bulletin-9"};
    request.Record = QuakeInfo("3", "0", "1", "20140413225500");
    const TPostResult first = webhook.Post(request);
    EXPECT_FALSE(first.Ok);
    // The receiver took the first body, so a failed answer still counts as a possible post and may
    // be tried again.
    EXPECT_TRUE(first.MayHavePosted);
    EXPECT_TRUE(IsPassingFailure(first));
    ASSERT_TRUE(webhook.Post(request).Ok);
    EXPECT_EQ(FReceiver.Deliveries().size(), 1u);
    // Because the second try carries the same delivery id, the receiver keeps one delivery and
    // records one repeat.
    EXPECT_EQ(FReceiver.Repeats(), 1u);
    const auto requests = FService.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Body, requests[1].Body);
    EXPECT_EQ(requests[0].Header("X-Tobrel-Delivery"), requests[1].Header("X-Tobrel-Delivery"));
    EXPECT_EQ(requests[0].Header("X-Tobrel-Signature"), requests[1].Header("X-Tobrel-Signature"));
}

TEST_F(TWebhookTest, RefusedAddressesAndRefusalsAreOneErrorLineEach) {
    const std::string url = FReceiver.Url();
    const std::string secret = FReceiver.Secret();
    struct TCase {
        std::string Name;
        TWebhookAccount Account;
        std::string Message;
        bool Refused;
    };
    const TCase cases[] = {
        {"plain http", {true, "http" + url.substr(5), secret}, "https:// のほかの形", true},
        {"user and password", {true, "https://me:pw@" + url.substr(8), secret}, "ユーザー名", true},
        {"fragment", {true, url + "#x", secret}, "# 以降", true},
        {"wrong secret", {true, url, "not-" + secret}, "HTTP/1.1 401 Unauthorized: bad signature", false},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        // Reports and requests are cleared for each case, so the counts below belong to that case
        // alone.
        FReports.clear();
        FService.ClearRequests();
        TWebhookDestination webhook(test.Account, Collect(), Link());
        const TPostResult result = webhook.Post({"本文", "", {}, "k"});
        EXPECT_FALSE(result.Ok);
        EXPECT_FALSE(IsPassingFailure(result));
        EXPECT_EQ(result.Refused, test.Refused);
        ASSERT_EQ(FReports.size(), 1u);
        EXPECT_EQ(FReports[0].first, "Error: Webhook/Deliver");
        EXPECT_THAT(FReports[0].second, HasSubstr(test.Message));
        EXPECT_EQ(FService.RequestCount(), test.Refused ? 0u : 1u);
        // The secret must not appear in any report text.
        ExpectNoSecretIn(FReports, secret);
    }
    EXPECT_TRUE(FReceiver.Deliveries().empty());
}

TEST_F(TWebhookTest, TheAccountCheckSendsASignedPing) {
    auto webhook = Webhook();
    const TConnectionCheck check = webhook.CheckConnection();
    EXPECT_TRUE(check.Ok) << check.Text << "\n" << Problems();
    EXPECT_EQ(check.Text, "HTTP/1.1 204 No Content");
    ASSERT_EQ(FReceiver.Deliveries().size(), 1u);
    EXPECT_EQ(FReceiver.Deliveries()[0].Json["kind"], "ping");
    EXPECT_EQ(FReceiver.Deliveries()[0].Json["delivery"], FReceiver.Deliveries()[0].Id);
}

} // namespace
} // namespace tobrel::test
