/*
 * Drives the Bluesky destination against FService, which records every request, and
 * FBlueskyStandIn, which answers the calls and keeps what was posted. The tests check the calls
 * made, the record sent and the reports logged. Each test builds its destination with Bluesky()
 * and posts TPostRequest values holding the text, picture path, reply chain and key. The order of
 * the createSession, refreshSession, uploadBlob and createRecord calls is what most tests check.
 * The session lives in the destination between posts, so tests that expire or forget tokens post
 * once first to get one, then clear the recorded requests and reports before the post under test.
 */
#include <thread>

#include "destination_fixture.h"

#include "net/https_runner.h"
#include "services/common/destination_text.h"

namespace tobrel::test {
namespace {

using TBlueskyTest = TDestinationTest;

// Keeps only the last dot-separated piece of each path, so "/xrpc/com.atproto.repo.createRecord"
// becomes "createRecord"; a path without a dot stays whole, since npos plus one is zero.
std::vector<std::string> Paths(const std::vector<TReceivedRequest>& requests) {
    std::vector<std::string> paths;
    for (const auto& request : requests)
        paths.push_back(request.Path.substr(request.Path.rfind('.') + 1));
    return paths;
}

// One post with a picture takes three calls in this order. The request's CRLF line ends arrive as
// LF in the record, the hashtag and the link each become a facet, and the aspect ratio is read
// from the picture's header.
TEST_F(TBlueskyTest, SessionBlobAndRecordWithFacetsAndPicture) {
    auto bluesky = Bluesky();
    // A picture of 1200 x 675 pixels, as its header says.
    WriteWholeFile(FPicture, std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x04\xb0\0\0\x02\xa3", 24) +
                                 std::string(2984, '\x07'));
    const std::string text = "第1報 #地震\r\n震源地図 https://maps.example/m?ll=36.0,136.0\r\n以上";
    const TPostResult result = bluesky.Post({text, FPicture, {}, "k"});
    ASSERT_TRUE(result.Ok) << result.Message << "\n" << Problems();
    EXPECT_EQ(Problems(), "");
    const auto requests = FService.Requests();
    EXPECT_EQ(Paths(requests),
              (std::vector<std::string>{"createSession", "uploadBlob", "createRecord"}));
    EXPECT_EQ(requests[1].Header("Content-Type"), "image/png");
    // 24 header bytes plus 2984 filler bytes: the blob carries the file's 3008 bytes unchanged.
    EXPECT_EQ(requests[1].Body.size(), 3008u);

    const auto posts = FBlueskyStandIn.Posts();
    ASSERT_EQ(posts.size(), 1u);
    const auto& record = posts[0]["record"];
    EXPECT_EQ(record["text"], "第1報 #地震\n震源地図 https://maps.example/m?ll=36.0,136.0\n以上");
    ASSERT_EQ(record["facets"].size(), 2u);
    EXPECT_EQ(record["facets"][0]["features"][0]["tag"], "地震");
    EXPECT_EQ(record["facets"][1]["features"][0]["uri"], "https://maps.example/m?ll=36.0,136.0");
    EXPECT_EQ(record["embed"]["images"].size(), 1u);
    EXPECT_EQ(record["embed"]["images"][0]["aspectRatio"],
              (nlohmann::json{{"width", 1200}, {"height", 675}}));
    // The result's Id and Cid are the uri and cid the service gave the created record; a later
    // reply names its parent with these.
    EXPECT_EQ(result.Post.Id, posts[0]["uri"]);
    EXPECT_EQ(result.Post.Cid, posts[0]["cid"]);
    EXPECT_EQ(FReports, (TReports{{"Info: Bluesky/CreateSession", "OK"},
                                  {"Info: Bluesky/UploadBlob", "OK"},
                                  {"Info: Bluesky/CreateRecord", "OK"}}));

    // The session is kept for the next post.
    ASSERT_TRUE(bluesky.Post({"第2報", "", {}, "k2"}).Ok);
    // Only one session for two posts: the second post reuses the first one's session.
    EXPECT_EQ(FBlueskyStandIn.SessionsCreated(), 1u);
}

TEST_F(TBlueskyTest, ThePicturesDescriptionIsItsAltAndARefusedOneCostsNothing) {
    auto bluesky = Bluesky();
    TPostRequest request{"第1報", FPicture, {}, "k1"};
    // The second entry would pass the 2000 characters: it is left out whole.
    request.Description = {"緊急地震速報 第1報の地図。", std::string(1990, 'x')};
    ASSERT_TRUE(bluesky.Post(request).Ok) << Problems();
    // The alt is the first entry followed by "…", which marks that the rest was left out.
    EXPECT_EQ(FBlueskyStandIn.Posts()[0]["record"]["embed"]["images"][0]["alt"],
              "緊急地震速報 第1報の地図。…");

    // A server that refuses it: the record goes again, without it.
    FBlueskyStandIn.SetAltLimit(5);
    // Reports are cleared so that the three counted below belong to the second post alone.
    FReports.clear();
    request.IdempotencyKey = "k2";
    // With SetAltLimit(5) the description no longer fits, yet the post still succeeds, with an
    // empty alt and a CreateRecord report saying why.
    ASSERT_TRUE(bluesky.Post(request).Ok);
    const auto posts = FBlueskyStandIn.Posts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[1]["record"]["embed"]["images"][0]["alt"], "");
    ASSERT_EQ(FReports.size(), 3u);
    EXPECT_EQ(FReports[1].first, "Info: Bluesky/CreateRecord");
    EXPECT_THAT(FReports[1].second, ::testing::HasSubstr("the picture goes without its description"));
}

// Each reply names the chain's first post as root and the post it answers as parent; the second
// post passes the first as both.
TEST_F(TBlueskyTest, ChainNamesRootAndParent) {
    auto bluesky = Bluesky();
    const TPostResult first = bluesky.Post({"第1報", "", {}, "k1"});
    const TPostResult second = bluesky.Post({"第2報", "", {first.Post, first.Post}, "k2"});
    const TPostResult third = bluesky.Post({"第3報", "", {first.Post, second.Post}, "k3"});
    ASSERT_TRUE(third.Ok) << third.Message << "\n" << Problems();
    const auto posts = FBlueskyStandIn.Posts();
    EXPECT_EQ(posts[2]["record"]["reply"]["root"]["uri"], first.Post.Id);
    EXPECT_EQ(posts[2]["record"]["reply"]["parent"]["uri"], second.Post.Id);
    EXPECT_EQ(posts[2]["record"]["reply"]["parent"]["cid"], second.Post.Cid);
}

// Forty lines of eight graphemes each (seven characters and a line end) make 320; the text is cut
// to 300, with the "…" counted among them.
TEST_F(TBlueskyTest, LongTextIsCutAndStillAccepted) {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "震度５弱の揺れ\r\n";
    auto bluesky = Bluesky();
    ASSERT_TRUE(bluesky.Post({text, "", {}, "k"}).Ok) << Problems();
    const std::string posted = FBlueskyStandIn.Posts()[0]["record"]["text"];
    EXPECT_EQ(GraphemeCount(posted), 300u);
    EXPECT_TRUE(posted.ends_with("…"));
}

// With the access token expired, the first refused call is uploadBlob. The session is refreshed
// rather than created, and the upload is sent again before the record. The refused upload leaves
// no report of its own.
TEST_F(TBlueskyTest, ExpiredSessionIsRefreshedAndTheCallRepeated) {
    auto bluesky = Bluesky();
    ASSERT_TRUE(bluesky.Post({"第1報", "", {}, "k1"}).Ok);
    FBlueskyStandIn.ExpireAccessTokens();
    FService.ClearRequests();
    FReports.clear();

    const TPostResult result = bluesky.Post({"第2報", FPicture, {}, "k2"});
    ASSERT_TRUE(result.Ok) << result.Message << "\n" << Problems();
    EXPECT_EQ(Paths(FService.Requests()),
              (std::vector<std::string>{"uploadBlob", "refreshSession", "uploadBlob",
                                        "createRecord"}));
    EXPECT_EQ(FBlueskyStandIn.SessionsRefreshed(), 1u);
    EXPECT_EQ(FBlueskyStandIn.SessionsCreated(), 1u);
    EXPECT_EQ(FReports, (TReports{{"Info: Bluesky/RefreshSession", "OK"},
                                  {"Info: Bluesky/UploadBlob", "OK"},
                                  {"Info: Bluesky/CreateRecord", "OK"}}));
}

// With both tokens expired the refresh is refused too, so a second session is created and the
// record is sent again; no report may contain the app password.
TEST_F(TBlueskyTest, FailedRefreshCreatesANewSession) {
    auto bluesky = Bluesky();
    ASSERT_TRUE(bluesky.Post({"第1報", "", {}, "k1"}).Ok);
    FBlueskyStandIn.ExpireAccessTokens();
    FBlueskyStandIn.ExpireRefreshTokens();
    FService.ClearRequests();

    const TPostResult result = bluesky.Post({"第2報", "", {}, "k2"});
    ASSERT_TRUE(result.Ok) << result.Message << "\n" << Problems();
    EXPECT_EQ(Paths(FService.Requests()),
              (std::vector<std::string>{"createRecord", "refreshSession", "createSession",
                                        "createRecord"}));
    EXPECT_EQ(FBlueskyStandIn.SessionsCreated(), 2u);
    ExpectNoSecretIn(FReports, FBlueskyStandIn.AppPassword());
}

// When the server has forgotten the tokens, no refresh is tried: a new session is created straight
// away and the record is sent once more.
TEST_F(TBlueskyTest, ASessionTheServerNoLongerKnowsIsReplacedOnce) {
    auto bluesky = Bluesky();
    ASSERT_TRUE(bluesky.Post({"第1報", "", {}, "k1"}).Ok);
    FBlueskyStandIn.ForgetTokens();
    FService.ClearRequests();
    const TPostResult result = bluesky.Post({"第2報", "", {}, "k2"});
    ASSERT_TRUE(result.Ok) << result.Message << "\n" << Problems();
    EXPECT_EQ(Paths(FService.Requests()),
              (std::vector<std::string>{"createRecord", "createSession", "createRecord"}));

    // Refused again with the new session: given up, no third session.
    FBlueskyStandIn.Fail("/xrpc/com.atproto.repo.createRecord", 401, "AuthenticationRequired",
                         "Authentication Required");
    FService.ClearRequests();
    EXPECT_FALSE(bluesky.Post({"第3報", "", {}, "k3"}).Ok);
    EXPECT_EQ(Paths(FService.Requests()),
              (std::vector<std::string>{"createRecord", "createSession", "createRecord"}));
    // Three sessions in all: the first post's, the one after the tokens were forgotten, and the
    // one tried for 第3報.
    EXPECT_EQ(FBlueskyStandIn.SessionsCreated(), 3u);
}

TEST_F(TBlueskyTest, APictureOverAMillionBytesStaysBehind) {
    // Each size gets a fresh destination, so request 0 is always createSession and request 1 shows
    // whether the upload happened. 1,000,000 bytes go, 1,000,001 stay behind, and the post is made
    // either way.
    for (const std::size_t size : {std::size_t{1000000}, std::size_t{1000001}}) {
        SCOPED_TRACE(size);
        WriteWholeFile(FPicture, std::string(size, '\x07'));
        FService.ClearRequests();
        FReports.clear();
        auto bluesky = Bluesky();
        ASSERT_TRUE(bluesky.Post({"第1報", FPicture, {}, "k"}).Ok) << Problems();
        const bool uploaded = Paths(FService.Requests())[1] == "uploadBlob";
        EXPECT_EQ(uploaded, size <= 1000000);
        if (!uploaded) {
            EXPECT_EQ(FReports[0],
                      TReport("Info: Bluesky/UploadBlob",
                              "The picture has 1000001 bytes, more than the 1,000,000 a blob "
                              "may have; the post goes without it"));
        }
    }
}

// Under the sanitizer build this also shows that nothing freed is read.
TEST_F(TBlueskyTest, AnAccountEditWhileAPostIsUnderWayLeavesThePostItsSession) {
    // The first post gives a session; expiring its access token makes the started post refresh
    // that session partway through.
    auto bluesky = Bluesky();
    ASSERT_TRUE(bluesky.Post({"第1報", "", {}, "k1"}).Ok);
    FBlueskyStandIn.ExpireAccessTokens();

    // StartPost runs the post on the pool and calls back with its result when done; the pool only
    // moves when Step is called.
    THttpsPool pool;
    std::optional<TPostResult> result;
    bluesky.StartPost({"第2報", FPicture, {}, "k2"}, pool,
                      [&result](const TPostResult& done) { result = done; });
    pool.Step(); // the upload is sent; its answer is read by a later step
    // Replacing the account mid-post drops the destination's session at once, while the post under
    // way carries on with its own.
    TBlueskyAccount edited = bluesky.Account();
    edited.AppPassword = "another-password";
    bluesky.SetAccount(edited);
    EXPECT_FALSE(bluesky.HasSession());
    // Steps until the pool is idle, at most 2000 steps with a millisecond's sleep each, so a post
    // that never ends fails the test after about two seconds instead of hanging it.
    for (int i = 0; i < 2000 && !pool.Idle(); ++i) {
        pool.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->Ok) << result->Message << "\n" << Problems();
    EXPECT_EQ(FBlueskyStandIn.SessionsRefreshed(), 1u);
    // The renewed session belongs to the old account: the edited one starts anew.
    EXPECT_FALSE(bluesky.HasSession());
}

TEST_F(TBlueskyTest, ErrorsCarryTheServersMessage) {
    // A destination given the password "wrong": session creation is refused, and the 401 is
    // reported as the status line followed by the server's message.
    TBlueskyDestination wrong({true, FService.Host(), FBlueskyStandIn.Handle(), "wrong"},
                              Collect(), Link());
    const TPostResult refused = wrong.Post({"本文", "", {}, "k"});
    EXPECT_FALSE(refused.Ok);
    EXPECT_EQ(refused.HttpStatus, 401);
    EXPECT_EQ(FReports, (TReports{{"Error: Bluesky/CreateSession",
                                   "HTTP/1.1 401 Unauthorized: Invalid identifier or password"}}));
    // CheckConnection gives the same text as the failed post's report.
    EXPECT_EQ(wrong.CheckConnection().Text,
              "HTTP/1.1 401 Unauthorized: Invalid identifier or password");

    auto bluesky = Bluesky();
    const TConnectionCheck check = bluesky.CheckConnection();
    EXPECT_TRUE(check.Ok);
    // A good connection check shows the account's handle after "@".
    EXPECT_EQ(check.Text, "@" + FBlueskyStandIn.Handle());
    FReports.clear();
    FBlueskyStandIn.Fail("/xrpc/com.atproto.repo.createRecord", 401, "AuthRequired",
                         "Bad token scope");
    const TPostResult failed = bluesky.Post({"本文", "", {}, "k"});
    // A 401 on the record is not a passing failure, while the 502 below is; the reports hold only
    // the refused record.
    EXPECT_FALSE(IsPassingFailure(failed));
    EXPECT_EQ(FReports, (TReports{{"Error: Bluesky/CreateRecord",
                                   "HTTP/1.1 401 Unauthorized: Bad token scope"}}));
    FBlueskyStandIn.Fail("/xrpc/com.atproto.repo.createRecord", 502, "UpstreamFailure", "down");
    EXPECT_TRUE(IsPassingFailure(bluesky.Post({"本文", "", {}, "k"})));
}

} // namespace
} // namespace tobrel::test
