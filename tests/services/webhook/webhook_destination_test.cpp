/*
 * Delivers bulletins to a webhook receiver behind FService and checks the JSON body, its headers
 * and signatures, and how failures are reported. Each post becomes one delivery whose id is the
 * idempotency key with -Webhook added. That id is carried in the body and in both the
 * X-Tobrel-Delivery and webhook-id headers, so the receiver can recognise a repeat after a lost
 * answer. Bodies are checked against the schema file in resources, and real deliveries against the
 * Standard Webhooks library run under node. Addresses and secrets of the wrong form are refused
 * before any request, with one report line and no secret in it.
 */
#include <chrono>

#include "channel_fixture.h"
#include "json_schema_check.h"
#include "posting_records.h"
#include "record_reading.h"
#include "services/webhook/webhook_body.h"
#include "standard_webhooks_check.h"

namespace tobrel::test {
namespace {

using ::testing::HasSubstr;
using TWebhookTest = TChannelTest;

// Read once; every body gathered below, and a ping, must pass it.
const std::string Schema = SourceFile("resources/tobrel-webhook.schema.json");

TEST_F(TWebhookTest, EachBulletinIsSignedAndValidAgainstTheSchema) {
    auto webhook = Webhook();
    // Kind 1 must read as drill and kind 3 as a cancellation, and last carries report number 7
    // with the final flag set.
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
    // Each row gives a raw record, then the kind, status, info type, event id, report number and
    // final flag its body must carry. A field is null where the record has none, and the last row,
    // with no record at all, is plain text.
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
    // A fixed arrival time in milliseconds since the epoch; the body must show it with +09:00 and
    // its milliseconds.
    const auto arrived = std::chrono::system_clock::time_point(std::chrono::milliseconds(1647441401300));
    std::vector<nlohmann::json> bodies;
    int n = 0;
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Record);
        // The picture alternates. With n still 0 the first case gets FPicture, then ++n makes its
        // key key1, so an odd n after the increment means a picture, as checked below.
        TPostRequest request{"第1報\r\n震源 福島県沖", n % 2 ? "" : FPicture, {}, "key" + std::to_string(++n)};
        request.Record = RecordOf(test.Record);
        request.Description = {"地図。", "震度5強 福島県"};
        request.Fields = {{"震央地名", "福島県沖"}, {"マグニチュード", "5.1"}};
        request.Arrived = arrived;
        const TPostResult result = webhook.Post(request);
        ASSERT_TRUE(result.Ok) << result.Message << "\n" << Problems();
        const auto delivery = FReceiver.Deliveries().back();
        // The delivery id is the idempotency key with -Webhook added, and the body repeats it.
        EXPECT_EQ(delivery.Id, "key" + std::to_string(n) + "-Webhook");
        const nlohmann::json& body = delivery.Json;
        EXPECT_EQ(body["delivery"], delivery.Id);
        EXPECT_EQ(body["kind"], test.Kind);
        if (!test.Record.empty()) {
            // record_type is the record's leading number, the text before its first comma, so 71
            // for the tsunami observation row.
            EXPECT_EQ(body["record_type"], std::stoi(test.Record.substr(0, test.Record.find(','))));
        }
        EXPECT_EQ(body["status"], test.Status);
        EXPECT_EQ(body["info_type"], test.InfoType);
        EXPECT_EQ(body["event_id"], test.EventId);
        EXPECT_EQ(body["report_number"], test.Number);
        EXPECT_EQ(body["final"], test.Final);
        // CR LF goes out as LF here too.
        EXPECT_EQ(body["text"], "第1報\n震源 福島県沖");
        EXPECT_EQ(body["arrived_at"], "2022-03-16T23:36:41.300+09:00");
        EXPECT_EQ(body["fields"]["震央地名"], "福島県沖");
        EXPECT_EQ(body["record"], test.Record.empty() ? nlohmann::json() : nlohmann::json(test.Record));
        if (n % 2) {
            ASSERT_TRUE(body["picture"].is_object());
            // The description's entries are joined with nothing between them.
            EXPECT_EQ(body["picture"]["description"], "地図。震度5強 福島県");
            EXPECT_EQ(body["picture"]["width"], 1200);
            EXPECT_EQ(body["picture"]["height"], 675);
            // The picture goes as base64 text next to its width and height.
            EXPECT_EQ(body["picture"]["base64"].get<std::string>().substr(0, 12), "iVBORw0KGgoA");
        } else {
            EXPECT_TRUE(body["picture"].is_null());
        }
        bodies.push_back(body);
    }
    EXPECT_EQ(Problems(), "");
    // A ping body joins the posts, so the schema is checked against it as well.
    bodies.push_back(WebhookPing("ping-1"));
    EXPECT_EQ(SchemaProblems(Schema, bodies), "");

    // The check would see a body that breaks the schema.
    nlohmann::json broken = bodies[0];
    broken.erase("delivery");
    broken["status"] = "rehearsal";
    // Documents are counted from 1, so the broken one, second in the list, is reported as document
    // 2.
    EXPECT_THAT(SchemaProblems(Schema, {bodies[1], broken}), HasSubstr("document 2"));
}

TEST_F(TWebhookTest, ATryAfterALostAnswerSendsTheSameDeliveryAndBody) {
    auto webhook = Webhook();
    // A retry is reported safe, and the rest of the test shows why: the repeat is recognised, not
    // delivered twice.
    EXPECT_TRUE(webhook.RetriesSafely());
    // The receiver takes the first try and then fails its answer.
    FReceiver.Fail(503, 1, true);
    TPostRequest request{"第1報", FPicture, {}, "bulletin-9"};
    request.Record = RecordOf(QuakeInfo("3", "0", "1", "20140413225500"));
    const TPostResult first = webhook.Post(request);
    // The receiver kept the delivery but answered 503, so the post may have gone and the failure
    // is passing.
    EXPECT_FALSE(first.Ok);
    EXPECT_TRUE(first.MayHavePosted);
    EXPECT_TRUE(IsPassingFailure(first));
    // The same request again: the receiver counts one delivery and one repeat.
    ASSERT_TRUE(webhook.Post(request).Ok);
    EXPECT_EQ(FReceiver.Deliveries().size(), 1u);
    EXPECT_EQ(FReceiver.Repeats(), 1u);
    const auto requests = FService.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Body, delivery id and X-Tobrel-Signature match byte for byte between the two tries, which is
    // what lets the receiver spot the repeat. webhook-id equals the delivery id.
    EXPECT_EQ(requests[0].Body, requests[1].Body);
    EXPECT_EQ(requests[0].Header("X-Tobrel-Delivery"), requests[1].Header("X-Tobrel-Delivery"));
    EXPECT_EQ(requests[0].Header("X-Tobrel-Signature"), requests[1].Header("X-Tobrel-Signature"));
    EXPECT_EQ(requests[0].Header("webhook-id"), requests[1].Header("webhook-id"));
    EXPECT_EQ(requests[1].Header("webhook-id"), requests[1].Header("X-Tobrel-Delivery"));
}

// Real deliveries, as the receiver got them, through the Standard Webhooks
// project's own library: taken as sent and within its window, refused once
// replayed after the window, with another body or under another id. Both
// forms of the secret: text (its UTF-8 bytes) and whsec_ with base64.
TEST_F(TWebhookTest, RealDeliveriesPassAStandardWebhooksVerifierAndAlteredOnesDoNot) {
    // Skipped rather than failed when node is missing.
    if (!NodeAvailable())
        GTEST_SKIP() << "node is not installed: the Standard Webhooks verifier (the "
                        "standardwebhooks npm package) cannot run; scripts/deps.sh installs it";
    // Each secret gets its own receiver secret, destination and idempotency key: bulletin-1, then
    // bulletin-2.
    const std::string secrets[] = {"秘密の鍵 a long text secret 3f9c",
                                   "whsec_AP8QgP5/oKGio6SlpqeoqaqrrK2ur7CxsrO0tba3uLk="};
    int n = 0;
    for (const std::string& secret : secrets) {
        SCOPED_TRACE(secret);
        FReceiver.SetSecret(secret);
        TWebhookDestination webhook({true, FReceiver.Url(), secret}, Collect(), Link());
        TPostRequest request{
            "第1報\n震源 福島県沖", FPicture, {}, "bulletin-" + std::to_string(++n)};
        request.Record = RecordOf(QuakeInfo("3", "0", "1", "20140413225500"));
        const auto before = std::chrono::system_clock::now();
        ASSERT_TRUE(webhook.Post(request).Ok) << Problems();
        const auto after = std::chrono::system_clock::now();
        const TReceivedRequest sent = FService.Requests().back();

        EXPECT_EQ(sent.Header("webhook-id"), "bulletin-" + std::to_string(n) + "-Webhook");
        EXPECT_EQ(sent.Header("webhook-id"), sent.Header("X-Tobrel-Delivery"));
        const auto seconds = [](std::chrono::system_clock::time_point time) {
            return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
        };
        // webhook-timestamp is whole Unix seconds taken during the post, so it lies between before
        // and after.
        const long long stamp = std::stoll(sent.Header("webhook-timestamp"));
        EXPECT_GE(stamp, seconds(before));
        EXPECT_LE(stamp, seconds(after));
        // The older header is still keyed with the Secret exactly as written.
        EXPECT_EQ(sent.Header("X-Tobrel-Signature"), WebhookSignature(sent.Body, secret));

        // Each case sets Later below, and the verifier judges the delivery as if that many seconds
        // had passed since it was sent.
        const TSignedDelivery real{sent.Headers, sent.Body};
        TSignedDelivery otherBody = real;
        const std::size_t place = otherBody.Body.find("福島県沖");
        ASSERT_NE(place, std::string::npos) << otherBody.Body;
        otherBody.Body.replace(place, std::string("福島県沖").size(), "宮城県沖");
        TSignedDelivery otherId = real;
        // Both id headers change, so the id that was signed no longer matches.
        for (auto& [name, value] : otherId.Headers)
            if (name == "webhook-id" || name == "X-Tobrel-Delivery")
                value = "bulletin-99-Webhook";
        TSignedDelivery restamped = real;
        // The timestamp moves 600 seconds ahead to match Later. That keeps it inside the window,
        // but it is no longer the one signed.
        for (auto& [name, value] : restamped.Headers)
            if (name == "webhook-timestamp")
                value = std::to_string(stamp + 600);
        struct TCase {
            const char* What;
            TSignedDelivery Delivery;
            std::int64_t Later;
            const char* Verdict;
        };
        // Four minutes passes and six does not, so the verifier's tolerance lies between them; a
        // changed body, id or timestamp fails on the signature instead.
        const TCase cases[] = {
            {"as sent", real, 0, "ok"},
            {"4 minutes later, inside the window", real, 4 * 60, "ok"},
            {"replayed 6 minutes later", real, 6 * 60, "Message timestamp too old"},
            {"replayed a day later", real, 24 * 3600, "Message timestamp too old"},
            {"another body", otherBody, 0, "No matching signature found"},
            {"another id", otherId, 0, "No matching signature found"},
            {"replayed 10 minutes later with a new timestamp", restamped, 600,
             "No matching signature found"},
        };
        std::vector<TSignedDelivery> deliveries;
        for (const TCase& test : cases) {
            deliveries.push_back(test.Delivery);
            deliveries.back().Later = test.Later;
        }
        // All deliveries go to the verifier in one run, one verdict each, in the order of cases.
        const std::vector<std::string> verdicts = StandardWebhooksVerdicts(secret, deliveries);
        ASSERT_EQ(verdicts.size(), std::size(cases)) << verdicts[0];
        for (std::size_t i = 0; i < verdicts.size(); ++i)
            EXPECT_EQ(verdicts[i], cases[i].Verdict) << cases[i].What;
    }
    EXPECT_EQ(Problems(), "");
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
    // Each row gives an account and the expected piece of its error line. Plain http, user info in
    // the address, a fragment, whsec_ with nothing after it, characters outside standard base64
    // and base64 whose length is not a multiple of four are all refused as settings. Only the
    // wrong secret reaches the receiver, which answers 401.
    const TCase cases[] = {
        {"plain http", {true, "http" + url.substr(5), secret}, "https:// のほかの形", true},
        {"user and password", {true, "https://me:pw@" + url.substr(8), secret}, "ユーザー名", true},
        {"fragment", {true, url + "#x", secret}, "# 以降", true},
        {"wrong secret", {true, url, "not-" + secret}, "HTTP/1.1 401 Unauthorized: bad signature", false},
        {"whsec_ alone", {true, url, "whsec_"}, "whsec_ の後に鍵がありません", true},
        {"whsec_ and no base64", {true, url, "whsec_AP8Q-P5_"}, "whsec_ の後が Base64", true},
        {"whsec_ and base64 cut short", {true, url, "whsec_AP8QgP5"}, "whsec_ の後が Base64", true},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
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
        // Refused settings send nothing, and the wrong secret sends exactly one request.
        EXPECT_EQ(FService.RequestCount(), test.Refused ? 0u : 1u);
        ExpectNoSecretIn(FReports, secret);
    }
    // The receiver accepts none of them, the wrong secret's request included, since its signature
    // fails.
    EXPECT_TRUE(FReceiver.Deliveries().empty());
}

TEST_F(TWebhookTest, TheAccountCheckSendsASignedPing) {
    auto webhook = Webhook();
    // The check sends one signed ping, and its text is the receiver's status line.
    const TConnectionCheck check = webhook.CheckConnection();
    EXPECT_TRUE(check.Ok) << check.Text << "\n" << Problems();
    EXPECT_EQ(check.Text, "HTTP/1.1 204 No Content");
    ASSERT_EQ(FReceiver.Deliveries().size(), 1u);
    EXPECT_EQ(FReceiver.Deliveries()[0].Json["kind"], "ping");
    // The ping's body carries the same delivery id the receiver saw in its headers.
    EXPECT_EQ(FReceiver.Deliveries()[0].Json["delivery"], FReceiver.Deliveries()[0].Id);
}

} // namespace
} // namespace tobrel::test
