/*
 * Drives a Misskey destination against the HTTP service in FService. It checks which API paths are
 * called, the notes and comments the server keeps through FMisskeyStandIn, and the report lines
 * gathered in FReports. A post with a picture uploads it to the drive first and attaches the
 * returned file id to the note. An upload that fails or loses its description still lets the note
 * go. Failures are split into passing ones (tried again) and the rest, and the token must never
 * appear in a report.
 */
#include "destination_fixture.h"

namespace tobrel::test {
namespace {

using TMisskeyTest = TDestinationTest;

TEST_F(TMisskeyTest, PictureThenNoteWithItsFileAndLfBreaks) {
    auto misskey = Misskey("followers", true);
    // The fields are the text, the picture path, the reply pair and the idempotency key; the CR LF
    // in the text must arrive in the note as a lone LF.
    const TPostResult result = misskey.Post({"第1報\r\n震度5弱", FPicture, {}, "k1"});
    ASSERT_TRUE(result.Ok) << result.Message << "\n" << Problems();
    EXPECT_EQ(result.HttpStatus, 200);
    EXPECT_EQ(Problems(), "");

    const auto requests = FService.Requests();
    // Exactly two calls, upload before note, because the note can only name the drive file once
    // its id is known.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Path, "/api/drive/files/create");
    EXPECT_EQ(requests[1].Path, "/api/notes/create");
    const auto notes = FMisskeyStandIn.Notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]["text"], "第1報\n震度5弱");
    EXPECT_EQ(notes[0]["visibility"], "followers");
    // The visibility comes from the first argument given to Misskey(), and localOnly from the
    // second.
    EXPECT_EQ(notes[0]["localOnly"], true);
    EXPECT_EQ(notes[0]["fileIds"].size(), 1u);
    // An empty reply pair leaves replyId out of the body altogether rather than sending it empty.
    EXPECT_FALSE(notes[0].contains("replyId"));
    // The result carries the server's note id, which a later post needs in order to reply to this
    // one.
    EXPECT_EQ(result.Post.Id, notes[0]["id"]);
    EXPECT_EQ(FReports, (TReports{{"Info: Misskey/Upload", "OK"}, {"Info: Misskey/Note", "OK"}}));
}

TEST_F(TMisskeyTest, ThePicturesDescriptionIsItsCommentAndARefusedOneCostsNothing) {
    auto misskey = Misskey();
    TPostRequest request{"第1報", FPicture, {}, "k1"};
    // The second entry would pass Misskey's 512 characters: it is left out whole.
    request.Description = {"緊急地震速報 第1報の地図。", std::string(500, 'x')};
    ASSERT_TRUE(misskey.Post(request).Ok) << Problems();
    // Only the first entry is kept, and the ellipsis marks that text was dropped after it.
    EXPECT_EQ(FMisskeyStandIn.Comments(), std::vector<std::string>{"緊急地震速報 第1報の地図。…"});

    // A server that takes shorter comments: the picture goes without one.
    FMisskeyStandIn.SetCommentLimit(5);
    FReports.clear();
    request.IdempotencyKey = "k2";
    // A new idempotency key keeps this post from being taken as a repeat of the first.
    ASSERT_TRUE(misskey.Post(request).Ok);
    EXPECT_EQ(FMisskeyStandIn.Comments().back(), "");
    EXPECT_EQ(FMisskeyStandIn.Notes().back()["fileIds"].size(), 1u);
    // Three lines: the notice that the description was dropped, then the upload and the note, each
    // OK.
    ASSERT_EQ(FReports.size(), 3u);
    EXPECT_EQ(FReports[0].first, "Info: Misskey/Upload");
    EXPECT_THAT(FReports[0].second, ::testing::HasSubstr("the picture goes without its description"));
    EXPECT_EQ(FReports[1], (TReports::value_type{"Info: Misskey/Upload", "OK"}));
}

TEST_F(TMisskeyTest, ChainRepliesToTheLatestNote) {
    auto misskey = Misskey();
    // With no picture path only notes/create is called, so the note has no fileIds.
    const TPostResult first = misskey.Post({"第1報", "", {}, "k1"});
    ASSERT_TRUE(first.Ok) << first.Message;
    // Both entries of the reply pair name the first note, so the second note must carry replyId
    // set to that note's id.
    const TPostResult second = misskey.Post({"第2報", "", {first.Post, first.Post}, "k2"});
    ASSERT_TRUE(second.Ok) << second.Message << "\n" << Problems();
    const auto notes = FMisskeyStandIn.Notes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_FALSE(notes[0].contains("fileIds"));
    EXPECT_EQ(notes[0]["visibility"], "public");
    EXPECT_EQ(notes[0]["localOnly"], false); // federated unless 連合なし is on
    EXPECT_EQ(notes[1]["replyId"], first.Post.Id);
}

TEST_F(TMisskeyTest, FailedUploadStillPostsTheNote) {
    // The upload is refused with 413, yet the note is still posted. Only the upload is reported as
    // an error.
    FMisskeyStandIn.Fail("/api/drive/files/create", 413, "File too large.");
    auto misskey = Misskey();
    const TPostResult result = misskey.Post({"本文", FPicture, {}, "k1"});
    ASSERT_TRUE(result.Ok) << result.Message;
    EXPECT_FALSE(FMisskeyStandIn.Notes()[0].contains("fileIds"));
    ASSERT_EQ(FReports.size(), 2u);
    EXPECT_EQ(FReports[0].first, "Error: Misskey/Upload");
    // The line joins the status line, the server's message, its code in parentheses, and what was
    // done instead.
    EXPECT_EQ(FReports[0].second, "HTTP/1.1 413 Payload Too Large: File too large. (AS_ASKED); "
                                  "the note goes without the picture");
    EXPECT_EQ(FReports[1], TReport("Info: Misskey/Note", "OK"));
}

TEST_F(TMisskeyTest, ARedirectIsAFailureAndTheTokenStaysHome) {
    TAnswer redirect;
    redirect.Kind = TAnswer::akRedirect;
    redirect.Status = 307;
    redirect.Location = "https://" + FService.Host() + "/elsewhere";
    // notes/create answers with a 307 pointing to another path on the same host.
    FService.SetAnswer("/api/notes/create", redirect);
    auto misskey = Misskey();
    const TPostResult result = misskey.Post({"本文", "", {}, "k1"});
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.HttpStatus, 307);
    // A redirect is not a passing failure, so the post is not tried again.
    EXPECT_FALSE(IsPassingFailure(result));
    EXPECT_EQ(result.Message, "HTTP/1.1 307 Temporary Redirect (not followed)");
    const auto requests = FService.Requests();
    // Only one request reached the service: the redirect was not followed, so the token was sent
    // nowhere else.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Path, "/api/notes/create");
}

TEST_F(TMisskeyTest, ErrorsCarryTheServersMessageAndNoToken) {
    // An account whose token the server refuses gets a 401 carrying the server's message and error
    // code.
    TMisskeyDestination misskey({true, FService.Host(), "wrong-token-123", "public"}, Collect(),
                                Link());
    const TPostResult result = misskey.Post({"本文", "", {}, "k1"});
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.HttpStatus, 401);
    EXPECT_FALSE(IsPassingFailure(result));
    EXPECT_EQ(result.Message,
              "HTTP/1.1 401 Unauthorized: Credential required. (CREDENTIAL_REQUIRED)");
    EXPECT_EQ(FReports, (TReports{{"Error: Misskey/Note", result.Message}}));

    // A 503 from the server is a passing failure, unlike the 401 above.
    FMisskeyStandIn.Fail("/api/notes/create", 503, "Service unavailable");
    auto good = Misskey();
    EXPECT_TRUE(IsPassingFailure(good.Post({"本文", "", {}, "k1"})));
    // Neither the 401 nor the 503 report may contain the real token.
    ExpectNoSecretIn(FReports, FMisskeyStandIn.Token());
}

TEST_F(TMisskeyTest, ConnectionTestShowsTheUserOrTheError) {
    auto misskey = Misskey();
    const TConnectionCheck check = misskey.CheckConnection();
    EXPECT_TRUE(check.Ok);
    EXPECT_EQ(check.Text, "@" + FMisskeyStandIn.UserName());
    // The check asks /api/i for the token's user and shows the user as @name.
    EXPECT_EQ(FService.Requests().back().Path, "/api/i");

    TMisskeyDestination wrong({true, FService.Host(), "nope", "public"}, Collect(), Link());
    const TConnectionCheck refused = wrong.CheckConnection();
    EXPECT_FALSE(refused.Ok);
    // With a refused token, the check's text is the same status line that a failed post reports.
    EXPECT_EQ(refused.Text, "HTTP/1.1 401 Unauthorized: Credential required. (CREDENTIAL_REQUIRED)");
}

} // namespace
} // namespace tobrel::test
