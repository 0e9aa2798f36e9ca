/*
 * Tests TMastodonDestination, and in one case the Bluesky destination as well, against
 * FMastodonStandIn and FService. A post with a picture takes two requests: the media upload, then
 * the status, both carrying the bearer token. The bulletin's idempotency key, suffixed with
 * -Mastodon, keeps a repeated post from making a second status. The tests also cover picture
 * descriptions and their limits, waiting on media still being processed, replies, 429 answers and
 * the account check, each read back from the stored statuses and from FReports.
 */
#include <algorithm>

#include "destination_fixture.h"

namespace tobrel::test {
namespace {

using TMastodonTest = TDestinationTest;

TEST_F(TMastodonTest, PictureThenStatusWithBearerTokenAndIdempotencyKey) {
    auto mastodon = Mastodon("private");
    const TPostResult result = mastodon.Post({"第1報\r\n震度5弱", FPicture, {}, "20140413181612-1"});
    ASSERT_TRUE(result.Ok) << result.Message << "\n" << Problems();
    EXPECT_EQ(Problems(), "");
    const auto requests = FService.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Path, "/api/v2/media");
    EXPECT_EQ(requests[1].Path, "/api/v1/statuses");
    for (const auto& request : requests)
        EXPECT_EQ(request.Header("Authorization"), "Bearer " + FMastodonStandIn.Token());
    const auto statuses = FMastodonStandIn.Statuses();
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0]["status"], "第1報\n震度5弱");
    EXPECT_EQ(statuses[0]["visibility"], "private");
    EXPECT_EQ(statuses[0]["language"], "ja");
    EXPECT_EQ(statuses[0]["media_ids"].size(), 1u);
    EXPECT_EQ(statuses[0]["idempotency_key"], "20140413181612-1-Mastodon");
    EXPECT_EQ(result.Post.Id, statuses[0]["id"]);
    EXPECT_EQ(FReports, (TReports{{"Info: Mastodon/Media", "OK"}, {"Info: Mastodon/Status", "OK"}}));
}

TEST_F(TMastodonTest, ThePicturesDescriptionGoesWithItAndARefusedOneCostsNothing) {
    auto mastodon = Mastodon();
    TPostRequest request{"第1報", FPicture, {}, "k1"};
    // The second entry would pass Mastodon's 1500 characters: it is left out whole.
    request.Description = {"緊急地震速報 第1報の地図。", std::string(1490, 'x')};
    ASSERT_TRUE(mastodon.Post(request).Ok) << Problems();
    EXPECT_EQ(FMastodonStandIn.Descriptions(),
              std::vector<std::string>{"緊急地震速報 第1報の地図。…"});

    // A server that takes shorter descriptions: the picture goes without one.
    FMastodonStandIn.SetDescriptionLimit(5);
    FReports.clear();
    request.IdempotencyKey = "k2";
    ASSERT_TRUE(mastodon.Post(request).Ok);
    EXPECT_EQ(FMastodonStandIn.Descriptions().back(), "");
    EXPECT_EQ(FMastodonStandIn.Statuses().back()["media_ids"].size(), 1u);
    // The three lines are the Info note with the server's reason, then the media line and the
    // status line; only the first is checked.
    ASSERT_EQ(FReports.size(), 3u);
    EXPECT_EQ(FReports[0].first, "Info: Mastodon/Media");
    EXPECT_THAT(FReports[0].second, ::testing::HasSubstr("Description is too long"));
    EXPECT_THAT(FReports[0].second, ::testing::HasSubstr("the picture goes without its description"));
}

TEST_F(TMastodonTest, ARetryOfTheSameBulletinNeverPostsTwice) {
    auto mastodon = Mastodon();
    const TPostResult first = mastodon.Post({"本文", "", {}, "b1"});
    // The same key b1 yields the same status id and no second status.
    const TPostResult again = mastodon.Post({"本文", "", {}, "b1"});
    ASSERT_TRUE(first.Ok && again.Ok);
    EXPECT_EQ(first.Post.Id, again.Post.Id);
    EXPECT_EQ(FMastodonStandIn.Statuses().size(), 1u);
    // Another bulletin, or a post without a key, is a new status.
    EXPECT_TRUE(mastodon.Post({"本文", "", {}, "b2"}).Ok);
    // Posts with an empty key are never matched to each other, so four statuses in all: b1, b2 and
    // two without keys.
    EXPECT_TRUE(mastodon.Post({"本文", "", {}, ""}).Ok);
    EXPECT_TRUE(mastodon.Post({"本文", "", {}, ""}).Ok);
    EXPECT_EQ(FMastodonStandIn.Statuses().size(), 4u);
}

TEST_F(TMastodonTest, ProcessingPictureIsWaitedFor) {
    // The media stays in processing for three polls, and the status waits until it is ready.
    FMastodonStandIn.SetProcessing(3);
    auto mastodon = Mastodon();
    const TPostResult result = mastodon.Post({"本文", FPicture, {}, "k"});
    ASSERT_TRUE(result.Ok) << result.Message << "\n" << Problems();
    EXPECT_EQ(FMastodonStandIn.MediaPolls(), 3u);
    EXPECT_EQ(FMastodonStandIn.Statuses()[0]["media_ids"].size(), 1u);
    EXPECT_EQ(FReports, (TReports{{"Info: Mastodon/Media", "OK"}, {"Info: Mastodon/Status", "OK"}}));
}

TEST_F(TMastodonTest, PictureNeverReadyGoesWithoutItAfterTheWait) {
    // -1 keeps the media processing forever; the post waits about the fixture's 1 s, within 900 ms
    // to 5000 ms, and then goes without media_ids.
    FMastodonStandIn.SetProcessing(-1);
    auto mastodon = Mastodon(); // waits 1 s in this fixture
    const auto start = std::chrono::steady_clock::now();
    const TPostResult result = mastodon.Post({"本文", FPicture, {}, "k"});
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(result.Ok) << result.Message;
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::milliseconds(5000));
    EXPECT_GT(FMastodonStandIn.MediaPolls(), 3u);
    EXPECT_FALSE(FMastodonStandIn.Statuses()[0].contains("media_ids"));
    ASSERT_EQ(FReports.size(), 2u);
    EXPECT_EQ(FReports[0], TReport("Error: Mastodon/Media",
                                   "The picture was not processed within 1 s; the status goes "
                                   "without the picture"));
}

TEST_F(TMastodonTest, ChainAndErrors) {
    auto mastodon = Mastodon();
    const TPostResult first = mastodon.Post({"第1報", "", {}, "k1"});
    // The reply pair points at the first status, which becomes in_reply_to_id.
    const TPostResult second = mastodon.Post({"第2報", "", {first.Post, first.Post}, "k2"});
    ASSERT_TRUE(second.Ok) << second.Message << "\n" << Problems();
    EXPECT_EQ(FMastodonStandIn.Statuses()[1]["in_reply_to_id"], first.Post.Id);

    // A 429 on statuses is a passing failure, so the bulletin is tried again later; the error line
    // carries the server's text.
    FMastodonStandIn.Fail("/api/v1/statuses", 429, "Too many requests");
    const TPostResult limited = mastodon.Post({"第3報", "", {}, "k3"});
    EXPECT_TRUE(IsPassingFailure(limited));
    EXPECT_EQ(FReports.back(), TReport("Error: Mastodon/Status",
                                       "HTTP/1.1 429 Too Many Requests: Too many requests"));

    // A wrong token, "bad", is caught by the account check as a 401.
    TMastodonDestination wrong({true, FService.Host(), "bad", "public"}, Collect(), Link());
    const TConnectionCheck refused = wrong.CheckConnection();
    EXPECT_EQ(refused.Text, "HTTP/1.1 401 Unauthorized: The access token is invalid");
    const TConnectionCheck check = mastodon.CheckConnection();
    EXPECT_TRUE(check.Ok);
    EXPECT_EQ(check.Text, "@" + FMastodonStandIn.Account());
    ExpectNoSecretIn(FReports, FMastodonStandIn.Token());
}

// A picture refused for its rate (Mastodon's 30 media in 30 minutes,
// Bluesky's uploadBlob): the text goes at once without it, with an Info line
// that says when the limit resets.
TEST_F(TMastodonTest, APictureRefusedForItsRateLeavesTheTextToGoAlone) {
    auto mastodon = Mastodon();
    auto bluesky = Bluesky();
    // Both services refuse the upload with 429; each post still succeeds, with an Info line giving
    // the reset time and the ending checked below.
    FMastodonStandIn.Fail("/api/v2/media", 429, "Too many requests");
    FBlueskyStandIn.Fail("/xrpc/com.atproto.repo.uploadBlob", 429, "RateLimitExceeded",
                         "Rate Limit Exceeded");
    struct TCase {
        TConversingDestination* Destination;
        const char* Operation;
        const char* Rest;
    };
    const TCase cases[] = {
        {&mastodon, "Info: Mastodon/Media", "; the status goes without the picture"},
        {&bluesky, "Info: Bluesky/UploadBlob", "; the post goes without the picture"},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Operation);
        FReports.clear();
        const TPostResult result = test.Destination->Post({"第1報", FPicture, {}, "k1"});
        EXPECT_TRUE(result.Ok) << result.Message << "\n" << Problems();
        const auto note = std::find_if(FReports.begin(), FReports.end(), [&](const TReport& r) {
            return r.first == test.Operation;
        });
        ASSERT_NE(note, FReports.end());
        EXPECT_THAT(note->second, ::testing::HasSubstr("HTTP/1.1 429 Too Many Requests"));
        EXPECT_THAT(note->second, ::testing::HasSubstr("; the limit resets at "));
        EXPECT_THAT(note->second, ::testing::EndsWith(test.Rest));
    }
    // Neither the status nor the Bluesky post carries the picture.
    EXPECT_FALSE(FMastodonStandIn.Statuses()[0].contains("media_ids"));
    EXPECT_FALSE(FBlueskyStandIn.Posts()[0]["record"].contains("embed"));
}

} // namespace
} // namespace tobrel::test
