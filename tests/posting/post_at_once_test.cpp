#include <atomic>
#include <chrono>
#include <map>

#include "destination_fixture.h"
#include "posting/post_at_once.h"

namespace tobrel::test {
namespace {

using TClock = std::chrono::steady_clock;

// A destination without a conversation: it posts blocking, even on a pool.
class TWaitingDestination : public TDestination {
public:
    // Calls Post synchronously and ignores the pool, so the result exists before done is called;
    // done may be empty.
    void StartPost(const TPostRequest& request, THttpsPool&, TPostDone done) override {
        const TPostResult result = Post(request);
        if (done)
            done(result);
    }
};

// Always succeeds with id "p1" and keeps each text exactly as handed in, so the test can compare
// the raw request text.
class TPlainDestination : public TWaitingDestination {
public:
    std::string Name() const override { return "Plain"; }
    bool Enabled() const override { return true; }
    TPostResult Post(const TPostRequest& request) override {
        Texts.push_back(request.Text);
        TPostResult result;
        result.Ok = true;
        result.Post.Id = "p1";
        return result;
    }
    std::vector<std::string> Texts;
};

class TPostAtOnceTest : public TDestinationTest {
protected:
    // The reports with the time each arrived after start.
    TMessageCallBack Timed(TClock::time_point start) {
        // Keyed by the report's first text, so a report whose first text repeats keeps only its
        // latest arrival time; a key never reported reads back as a zero duration.
        return [this, start](const std::string& text1, const std::string& text2) {
            FReports.emplace_back(text1, text2);
            FReportTimes[text1] = TClock::now() - start;
        };
    }
    std::map<std::string, TClock::duration> FReportTimes;
};

TEST_F(TPostAtOnceTest, EveryDestinationGetsTheBulletinWithItsPicture) {
    auto misskey = Misskey();
    auto mastodon = Mastodon();
    auto bluesky = Bluesky();
    TPlainDestination plain;
    const TPostRequest request{"第1報\r\n震度5弱", FPicture, {}, "b1"};
    std::vector<TDestinationPost> posts{
        {&misskey, request, {}}, {&plain, request, {}}, {&mastodon, request, {}}, {&bluesky, request, {}}};
    int pumps = 0;
    PostAtOnce(posts, [&pumps] { ++pumps; });

    for (const auto& post : posts)
        EXPECT_TRUE(post.Result.Ok) << post.Destination->Name() << ": " << post.Result.Message;
    EXPECT_EQ(Problems(), "");
    EXPECT_EQ(FMisskeyStandIn.Notes()[0]["fileIds"].size(), 1u);
    EXPECT_EQ(FMastodonStandIn.Statuses()[0]["media_ids"].size(), 1u);
    EXPECT_EQ(FBlueskyStandIn.Posts()[0]["record"]["embed"]["images"].size(), 1u);
    // Checks that the CR LF in the request text reached Post unchanged.
    EXPECT_EQ(plain.Texts, std::vector<std::string>{"第1報\r\n震度5弱"}); // X keeps CR LF
    EXPECT_EQ(posts[1].Result.Post.Id, "p1");
    EXPECT_EQ(FReports.size(), 7u);
}

TEST_F(TPostAtOnceTest, ADeadDestinationDelaysOnlyItself) {
    // Misskey sits on a second server that takes 3 s for every answer; the
    // client gives up after its read time-out of 2 s.
    TTestService dead;
    // The 3000 ms delay is longer than the 2000 ms read time-out set below, so the note request
    // fails without an HTTP answer.
    dead.SetAnswer("/api/notes/create", *TAnswer::Parse("delay:3000"));
    TMisskeyStandIn deadStandIn(dead);
    const auto start = TClock::now();
    TMisskeyDestination misskey({true, dead.Host(), deadStandIn.Token(), "public"}, Timed(start),
                                {dead.CAFile(), std::chrono::milliseconds(3000),
                                 std::chrono::milliseconds(2000)});
    TMastodonDestination mastodon({true, FService.Host(), FMastodonStandIn.Token(), "public"},
                                  Timed(start), Link());
    TBlueskyDestination bluesky(
        {true, FService.Host(), FBlueskyStandIn.Handle(), FBlueskyStandIn.AppPassword()},
        Timed(start), Link());
    const TPostRequest request{"第1報", FPicture, {}, "b1"};
    std::vector<TDestinationPost> posts{
        {&misskey, request, {}}, {&mastodon, request, {}}, {&bluesky, request, {}}};
    PostAtOnce(posts, {});
    // Measured after PostAtOnce returns, so it covers the slowest post; 1900 ms leaves 100 ms
    // slack under the 2 s time-out.
    const auto took = TClock::now() - start;

    EXPECT_FALSE(posts[0].Result.Ok);
    // Status 0 means no HTTP response arrived at all, as opposed to an error status from the
    // server.
    EXPECT_EQ(posts[0].Result.HttpStatus, 0);
    EXPECT_TRUE(IsPassingFailure(posts[0].Result));
    EXPECT_TRUE(posts[1].Result.Ok) << posts[1].Result.Message;
    EXPECT_TRUE(posts[2].Result.Ok) << posts[2].Result.Message;
    EXPECT_GE(took, std::chrono::milliseconds(1900));
    // Mastodon and Bluesky reporting in under a second shows they were not queued behind the dead
    // Misskey server.
    EXPECT_LT(FReportTimes["Info: Mastodon/Status"], std::chrono::seconds(1));
    EXPECT_LT(FReportTimes["Info: Bluesky/CreateRecord"], std::chrono::seconds(1));
    EXPECT_GE(FReportTimes["Error: Misskey/Note"], std::chrono::milliseconds(1900));
    dead.Stop();
}

// A destination that posts blocking through a transport of its own, as the X
// client does.
class TBlockingDestination : public TWaitingDestination {
public:
    // Builds a transport that trusts the service's CA and uses a 2000 ms read time-out, so a 1500
    // ms delayed answer still arrives in time.
    TBlockingDestination(const TTestService& service, std::string path)
        : FTransport([&service] {
              THttpsSettings settings;
              settings.CAFile = service.CAFile();
              settings.ReadTimeout = std::chrono::milliseconds(2000);
              return settings;
          }()),
          FUrl("https://" + service.Host() + path) {}
    std::string Name() const override { return "Blocking"; }
    bool Enabled() const override { return true; }
    TPostResult Post(const TPostRequest&) override {
        THttpRequest request;
        request.Url = FUrl;
        request.Headers.push_back("Authorization: Bearer " + Token);
        THttpResponse response;
        std::string error;
        TPostResult result;
        result.Ok = FTransport.Perform(request, response, error);
        result.HttpStatus = response.Status;
        result.Message = error;
        // Records when the blocking request returned, so the test can time this destination apart
        // from the whole call.
        Finished = TClock::now();
        return result;
    }
    std::string Token;
    TClock::time_point Finished;

private:
    THttpsTransport FTransport;
    std::string FUrl;
};

TEST_F(TPostAtOnceTest, ABlockingDestinationAndTheOthersDoNotWaitForEachOther) {
    TTestService slow;
    // The 1500 ms delay stays below the blocking transport's 2000 ms time-out, so the request is
    // slow but still succeeds.
    slow.SetAnswer("/api/v1/accounts/verify_credentials", *TAnswer::Parse("delay:1500"));
    TMastodonStandIn slowStandIn(slow);
    TBlockingDestination blocking(slow, "/api/v1/accounts/verify_credentials");
    blocking.Token = slowStandIn.Token();
    const auto start = TClock::now();
    TMisskeyDestination misskey({true, FService.Host(), FMisskeyStandIn.Token(), "public"},
                                Timed(start), Link());
    TBlueskyDestination bluesky(
        {true, FService.Host(), FBlueskyStandIn.Handle(), FBlueskyStandIn.AppPassword()},
        Timed(start), Link());
    const TPostRequest request{"第1報", FPicture, {}, "b1"};
    std::vector<TDestinationPost> posts{
        {&blocking, request, {}}, {&misskey, request, {}}, {&bluesky, request, {}}};
    PostAtOnce(posts, {});
    for (const auto& post : posts)
        EXPECT_TRUE(post.Result.Ok) << post.Destination->Name() << ": " << post.Result.Message;
    // At least 1400 ms (1500 minus slack) shows the blocking post really waited, while the other
    // two reported in under a second beside it.
    EXPECT_GE(blocking.Finished - start, std::chrono::milliseconds(1400));
    EXPECT_LT(FReportTimes["Info: Misskey/Note"], std::chrono::seconds(1));
    EXPECT_LT(FReportTimes["Info: Bluesky/CreateRecord"], std::chrono::seconds(1));

    // The other way round: the blocking one is quick, a conversation slow.
    FService.SetAnswer("/api/notes/create", *TAnswer::Parse("delay:1500"));
    // Second half of the test: Misskey's note creation on the fixture's own service now takes 1500
    // ms, while the blocking destination answers at once.
    TBlockingDestination quick(FService, "/api/v1/accounts/verify_credentials");
    quick.Token = FMastodonStandIn.Token();
    std::vector<TDestinationPost> second{{&misskey, request, {}}, {&quick, request, {}}};
    const auto again = TClock::now();
    PostAtOnce(second, {});
    EXPECT_TRUE(second[0].Result.Ok) << second[0].Result.Message;
    EXPECT_TRUE(second[1].Result.Ok) << second[1].Result.Message;
    // The quick post finishes within a second, yet the whole call takes at least 1400 ms, so
    // PostAtOnce waits for the slow post while the quick one is not held behind it.
    EXPECT_LT(quick.Finished - again, std::chrono::seconds(1));
    EXPECT_GE(TClock::now() - again, std::chrono::milliseconds(1400));
    slow.Stop();
}

// The further destinations accept TLS 1.3; X stays on TLS 1.2 exactly.
class TTls13Test : public TDestinationTest {
protected:
    // Options that make the fixture's service accept only TLS 1.3 handshakes.
    static TTestServiceOptions Tls13() {
        TTestServiceOptions options;
        options.Tls13Only = true;
        return options;
    }
    TTls13Test() : TDestinationTest(Tls13()) {}
};

TEST_F(TTls13Test, FurtherDestinationsSpeakTls13AndXDoesNot) {
    auto misskey = Misskey();
    auto mastodon = Mastodon();
    auto bluesky = Bluesky();
    EXPECT_TRUE(misskey.Post({"本文", FPicture, {}, "k"}).Ok);
    EXPECT_TRUE(mastodon.Post({"本文", FPicture, {}, "k"}).Ok);
    EXPECT_TRUE(bluesky.Post({"本文", FPicture, {}, "k"}).Ok);

    // Settings with only the CA file give the transport its defaults; against a TLS 1.3-only
    // server the handshake fails, so no HTTP status is ever set and it stays 0.
    THttpsSettings xSettings;
    xSettings.CAFile = FService.CAFile();
    THttpsTransport x(xSettings);
    THttpRequest request;
    request.Url = "https://" + FService.Host() + "/api/v1/accounts/verify_credentials";
    THttpResponse response;
    std::string error;
    EXPECT_FALSE(x.Perform(request, response, error));
    EXPECT_EQ(response.Status, 0) << error;
}

} // namespace
} // namespace tobrel::test
