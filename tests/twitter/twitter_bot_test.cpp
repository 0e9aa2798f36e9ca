#include <chrono>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bot_fixture.h"
#include "temp_folder.h"

namespace tobrel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

const char PathUpdate[] = "/1.1/statuses/update.json";
const char PathRequestToken[] = "/oauth/request_token";
const char PathAccessToken[] = "/oauth/access_token";

class BotFlow : public TBotTest {};

TEST_F(BotFlow, WholePinFlowThenPost) {
    FBot->SetUserAgent("Tobrel for Senvik v1.0");
    FBot->GetRequestToken();
    ASSERT_EQ(FBot->OAuthStep(), osRequestTokenReceived);
    const auto tokenRequest = LastRequest();
    EXPECT_EQ(tokenRequest.Method, "POST");
    EXPECT_EQ(tokenRequest.OAuth.at("oauth_callback"), "oob");
    EXPECT_EQ(tokenRequest.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(tokenRequest.Header("Content-Length"), "0");
    EXPECT_EQ(tokenRequest.Header("User-Agent"), "Tobrel for Senvik v1.0");
    EXPECT_EQ(tokenRequest.Header("Accept"), "*/*");

    FBot->RequestVerifier();
    ASSERT_EQ(FBot->OAuthStep(), osRequestVerifier);
    ASSERT_EQ(FOpenedUrls.size(), 1u);
    EXPECT_THAT(FOpenedUrls[0],
                StartsWith("https://" + FService.Host() + "/oauth/authorize?oauth_token="));
    EXPECT_EQ(FService.RequestCount(), 1u); // the browser step sends nothing itself

    FBot->GetAccessToken(FService.Options().Pin);
    ASSERT_EQ(FBot->OAuthStep(), osAuthorized);
    EXPECT_EQ(FBot->AccessToken(), FService.AccessToken());
    EXPECT_EQ(FBot->AccessTokenSecret(), FService.AccessTokenSecret());
    EXPECT_EQ(LastRequest().Body, "oauth_verifier=" + FService.Options().Pin);

    const std::string text = "地震です\r\nテスト";
    const std::string answer = FBot->PostTweet(text);
    EXPECT_THAT(answer, HasSubstr("\"id\":"));
    const auto post = LastRequest();
    EXPECT_EQ(post.Path, PathUpdate);
    EXPECT_EQ(post.Field("status"), text);
    EXPECT_EQ(post.Body, "status=%E5%9C%B0%E9%9C%87%E3%81%A7%E3%81%99%0D%0A%E3%83%86%E3%82%B9%E3%83%88");

    EXPECT_THAT(FReports, ElementsAre(TReport{"Info: GetRequestToken", "OK"},
                                      TReport{"Info: RequestVerifier", "OK"},
                                      TReport{"Info: GetAccessToken", "OK"},
                                      TReport{"Info: PostTweet", "OK"}));
    ExpectAllSigned();
}

TEST_F(BotFlow, WrongPinKeepsTheRequestTokenForAnotherTry) {
    FBot->GetRequestToken();
    FBot->RequestVerifier();
    FBot->GetAccessToken("0000000");
    EXPECT_EQ(FBot->OAuthStep(), osRequestVerifier);
    ASSERT_EQ(FReports.size(), 3u);
    EXPECT_EQ(FReports[2], (TReport{"Error: GetAccessToken", "HTTP/1.1 401 Unauthorized"}));
    EXPECT_TRUE(FBot->AccessToken().empty());

    FBot->GetAccessToken(FService.Options().Pin);
    EXPECT_EQ(FBot->OAuthStep(), osAuthorized);
}

TEST_F(BotFlow, OperationsOutsideTheirStepSendAndReportNothing) {
    EXPECT_EQ(FBot->PostTweet("x"), "");
    EXPECT_EQ(FBot->PostTweetBig("x"), "");
    EXPECT_EQ(FBot->PostTweet("x", "/nonexistent.png"), "");
    EXPECT_EQ(FBot->GetConfiguration(), "");
    EXPECT_EQ(FBot->GetTweets(), "");
    FBot->RequestVerifier();
    FBot->GetAccessToken("1");
    EXPECT_EQ(FBot->OAuthStep(), osStart);
    EXPECT_EQ(FService.RequestCount(), 0u);
    EXPECT_THAT(FReports, IsEmpty());
    EXPECT_THAT(FOpenedUrls, IsEmpty());
}

TEST_F(BotFlow, RequestTokenFirstDropsTheAccessTokenEvenWhenItFails) {
    Authorize();
    FService.SetAnswer(PathRequestToken, *TAnswer::Parse("503"));
    FBot->GetRequestToken();
    EXPECT_EQ(FBot->OAuthStep(), osStart);
    EXPECT_TRUE(FBot->AccessToken().empty());
    EXPECT_TRUE(FBot->AccessTokenSecret().empty());
    EXPECT_THAT(FReports, ElementsAre(TReport{"Error: GetRequestToken",
                                              "HTTP/1.1 503 Service Unavailable"}));
    EXPECT_EQ(FBot->PostTweet("x"), "");
}

TEST_F(BotFlow, SetAccessTokenNeedsBothValuesToAuthorize) {
    FBot->SetAccessToken("token", "");
    EXPECT_EQ(FBot->OAuthStep(), osStart);
    EXPECT_EQ(FBot->AccessToken(), "token");
    Authorize();
    FBot->SetAccessToken(FService.AccessToken(), "");
    EXPECT_EQ(FBot->OAuthStep(), osAuthorized); // goes on, signing with an empty secret
    FBot->PostTweet("x");
    EXPECT_THAT(FReports, ElementsAre(TReport{"Error: PostTweet", "HTTP/1.1 401 Unauthorized"}));
    EXPECT_THAT(FService.Requests().at(0).Problem, HasSubstr("signature"));
}

// A token answer that lacks a value is not reported and changes no step; one
// with characters that cannot go into a header is reported as an error.
struct TTokenAnswerCase {
    const char* Answer;
    bool Reported;
};

TEST_F(BotFlow, IncompleteOrOddRequestTokenAnswers) {
    for (const auto& c : {TTokenAnswerCase{"no-secret", false}, TTokenAnswerCase{"empty", false},
                          TTokenAnswerCase{"odd-token", true}}) {
        FReports.clear();
        FService.SetAnswer(PathRequestToken, *TAnswer::Parse(c.Answer));
        FBot->GetRequestToken();
        EXPECT_EQ(FBot->OAuthStep(), osStart) << c.Answer;
        if (c.Reported) {
            ASSERT_EQ(FReports.size(), 1u) << c.Answer;
            EXPECT_EQ(FReports[0].first, "Error: GetRequestToken");
        } else {
            EXPECT_THAT(FReports, IsEmpty()) << c.Answer;
        }
        FBot->RequestVerifier(); // no token: the browser step stays closed
        EXPECT_THAT(FOpenedUrls, IsEmpty()) << c.Answer;
    }
}

TEST_F(BotFlow, IncompleteOrOddAccessTokenAnswers) {
    for (const auto& c : {TTokenAnswerCase{"no-secret", false}, TTokenAnswerCase{"odd-token", true}}) {
        FService.ClearAnswers();
        FBot->GetRequestToken();
        FBot->RequestVerifier();
        FReports.clear();
        FService.SetAnswer(PathAccessToken, *TAnswer::Parse(c.Answer));
        FBot->GetAccessToken(FService.Options().Pin);
        EXPECT_EQ(FBot->OAuthStep(), osRequestVerifier) << c.Answer;
        EXPECT_TRUE(FBot->AccessToken().empty()) << c.Answer;
        EXPECT_EQ(FReports.size(), c.Reported ? 1u : 0u) << c.Answer;
    }
}

// 139 code units go out form-encoded, 140 and more as multipart, to the same
// path; a character outside the BMP counts two.
TEST_F(BotFlow, TextLengthChoosesTheKindOfPost) {
    Authorize();
    struct TCase {
        std::string Text;
        bool Multipart;
    };
    const std::string emoji = "\xF0\x9F\x98\x80";
    const std::vector<TCase> cases = {
        {std::string(139, 'a'), false},
        {std::string(140, 'a'), true},
        {std::string(137, 'a') + emoji, false},
        {std::string(138, 'a') + emoji, true},
        {std::string(200, 'b'), true},
    };
    for (const auto& c : cases) {
        FReports.clear();
        FBot->PostTweet(c.Text, "");
        const auto request = LastRequest();
        EXPECT_EQ(request.Path, PathUpdate);
        EXPECT_EQ(request.Field("status"), c.Text);
        EXPECT_TRUE(request.SignatureValid) << request.Problem;
        if (c.Multipart) {
            EXPECT_THAT(request.Header("Content-Type"), StartsWith("multipart/form-data; boundary="));
            EXPECT_THAT(FReports, ElementsAre(TReport{"Info: PostTweetBig", "OK"}));
        } else {
            EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
            EXPECT_THAT(FReports, ElementsAre(TReport{"Info: PostTweet", "OK"}));
        }
    }
}

TEST_F(BotFlow, MultipartStatusPartCarriesRawUtf8) {
    Authorize();
    const std::string text = "第1報\r\n震度５弱 \"引用\"";
    FBot->PostTweetBig(text);
    const auto request = LastRequest();
    ASSERT_EQ(request.Parts.size(), 1u);
    const auto& part = request.Parts[0];
    EXPECT_EQ(part.Name, "status");
    EXPECT_EQ(part.FileName, "");
    EXPECT_EQ(part.ContentType, "text/plain; charset=\"utf-8\"");
    EXPECT_EQ(part.Content, text);
    EXPECT_THAT(part.Headers, testing::Contains(std::pair<std::string, std::string>(
                                  "Content-Transfer-Encoding", "binary")));
    EXPECT_THAT(request.Header("Accept-Encoding"), HasSubstr("gzip"));
    // The signature covers no body parameter.
    EXPECT_EQ(request.OAuth.count("status"), 0u);
    EXPECT_TRUE(request.SignatureValid) << request.Problem;
}

TEST_F(BotFlow, PostWithImage) {
    Authorize();
    TTempFolder folder;
    std::string image("\x89PNG\r\n\x1a\n", 8);
    for (int i = 0; i < 5000; ++i)
        image += static_cast<char>(i * 7);
    WriteWholeFile(folder.File("Img1.png"), image);

    FBot->PostTweet("画像つき", folder.File("Img1.png"));
    const auto request = LastRequest();
    EXPECT_EQ(request.Path, "/1.1/statuses/update_with_media.json");
    ASSERT_EQ(request.Parts.size(), 2u);
    EXPECT_EQ(request.Parts[0].Name, "status");
    EXPECT_EQ(request.Parts[0].Content, "画像つき");
    EXPECT_EQ(request.Parts[1].Name, "media[]");
    EXPECT_EQ(request.Parts[1].FileName, "Img1.png");
    EXPECT_EQ(request.Parts[1].ContentType, "application/octet-stream");
    EXPECT_EQ(request.Parts[1].Content, image);
    EXPECT_TRUE(request.SignatureValid) << request.Problem;
    EXPECT_THAT(FReports, ElementsAre(TReport{"Info: PostTweet/Media", "OK"}));
}

TEST_F(BotFlow, AnUnreadablePictureLeavesTheTextToGoOutAlone) {
    Authorize();
    TTempFolder folder;
    for (const std::string& file : {folder.File("none.png"), folder.Path()}) {
        FReports.clear();
        EXPECT_NE(FBot->PostTweet("x", file), "");
        ASSERT_EQ(FReports.size(), 2u);
        EXPECT_EQ(FReports[0].first, "Info: PostTweet/Media");
        EXPECT_THAT(FReports[0].second, HasSubstr(file));
        EXPECT_THAT(FReports[0].second, HasSubstr("the text goes out without it"));
        EXPECT_EQ(FReports[1], (TReport{"Info: PostTweet", "OK"}));
    }
    ASSERT_EQ(FService.RequestCount(), 2u);
    EXPECT_THAT(LastRequest().Path, HasSubstr("/1.1/statuses/update.json"));
}

TEST_F(BotFlow, RequestsAfterAMultipartPostUseTheirOwnContentType) {
    Authorize();
    FBot->PostTweetBig("big");
    FBot->PostTweet("small");
    auto request = LastRequest();
    EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.Header("Accept-Encoding"), "");
    FBot->GetConfiguration();
    request = LastRequest();
    EXPECT_EQ(request.Header("Content-Type"), "");
    EXPECT_EQ(request.Method, "GET");
    ExpectAllSigned();
}

TEST_F(BotFlow, ReadsArePercentDecoded) {
    Authorize();
    const std::string configuration = FBot->GetConfiguration();
    EXPECT_THAT(configuration, HasSubstr("\"café\""));
    EXPECT_THAT(configuration, HasSubstr("\"地震\""));
    EXPECT_THAT(configuration, HasSubstr("\"short_url_length\":23"));
    FBot->PostTweet("a+b 100%");
    EXPECT_THAT(FBot->GetTweets(), HasSubstr("\"text\":\"a+b 100%\""));
    EXPECT_THAT(FReports, ElementsAre(TReport{"Info: GetConfiguration", "OK"},
                                      TReport{"Info: PostTweet", "OK"},
                                      TReport{"Info: GetTweets", "OK"}));
    ExpectAllSigned();
}

TEST_F(BotFlow, RevokedTokenFailsEachRequestAndStaysAuthorized) {
    Authorize();
    FService.RevokeAccessTokens();
    EXPECT_EQ(FBot->PostTweet("x"), "");
    EXPECT_EQ(FBot->GetConfiguration(), "");
    EXPECT_EQ(FBot->OAuthStep(), osAuthorized);
    EXPECT_THAT(FReports, ElementsAre(TReport{"Error: PostTweet", "HTTP/1.1 401 Unauthorized"},
                                      TReport{"Error: GetConfiguration",
                                              "HTTP/1.1 401 Unauthorized"}));
}

TEST_F(BotFlow, RequestVerifierWithoutABrowserReportsTheUrlAndMovesOn) {
    const TOpenUrlCallBack openers[] = {
        [](const std::string&) { return false; },
        [](const std::string&) -> bool { throw std::runtime_error("no browser"); },
        nullptr,
    };
    for (const TOpenUrlCallBack& opener : openers) {
        MakeBot();
        FReports.clear();
        FBot->GetRequestToken();
        FBot->SetOpenUrl(opener);
        FBot->RequestVerifier();
        // Step 3 stays possible: the address can be opened in any browser.
        EXPECT_EQ(FBot->OAuthStep(), osRequestVerifier);
        ASSERT_EQ(FReports.size(), 2u);
        EXPECT_EQ(FReports[1].first, "Error: RequestVerifier");
        EXPECT_THAT(FReports[1].second,
                    StartsWith("No browser could be opened; open this address by hand: https://" +
                               FService.Host() + "/oauth/authorize?oauth_token="));
    }
}

TEST_F(BotFlow, SecondOperationDuringAWaitIsRefused) {
    Authorize();
    FService.SetAnswer(PathUpdate, *TAnswer::Parse("delay:600"));
    bool tried = false;
    FBot->SetPump([this, &tried] {
        if (tried)
            return;
        tried = true;
        EXPECT_EQ(FBot->PostTweet("second"), "");
        FBot->GetRequestToken();
    });
    FBot->PostTweet("first");
    EXPECT_TRUE(tried);
    EXPECT_EQ(FService.RequestCount(), 1u);
    EXPECT_EQ(LastRequest().Field("status"), "first");
    EXPECT_EQ(FBot->OAuthStep(), osAuthorized);
    EXPECT_THAT(FReports,
                ElementsAre(TReport{"Error: PostTweet", "Another request is still in progress"},
                            TReport{"Error: GetRequestToken", "Another request is still in progress"},
                            TReport{"Info: PostTweet", "OK"}));
}

TEST_F(BotFlow, PumpRunsWhileWaiting) {
    Authorize();
    FService.SetAnswer(PathUpdate, *TAnswer::Parse("delay:800"));
    FBot->PostTweet("x");
    // 800 ms in slices of at most 250 ms.
    EXPECT_GE(FPumps, 3);
    EXPECT_EQ(FReports.back(), (TReport{"Info: PostTweet", "OK"}));
}

TEST_F(BotFlow, WireLogHidesSecretsAndStartsSwitchedOff) {
    TTempFolder folder;
    const std::string log = folder.File("TobrelAccess.log");
    FBot->SetLogFilename(log);
    Authorize();
    FBot->PostTweet("off");
    EXPECT_FALSE(std::filesystem::exists(log));

    FBot->SetLogEnabled(true);
    FBot->GetRequestToken();
    FBot->RequestVerifier();
    FBot->GetAccessToken(FService.Options().Pin);
    FBot->PostTweet("on");
    const std::string text = ReadWholeFile(log);
    EXPECT_THAT(text, HasSubstr("> POST /1.1/statuses/update.json HTTP/1.1"));
    EXPECT_THAT(text, HasSubstr("< HTTP/1.1 200 OK"));
    EXPECT_THAT(text, HasSubstr("Authorization: (hidden)"));
    EXPECT_THAT(text, Not(HasSubstr(FService.Options().ConsumerSecret)));
    EXPECT_THAT(text, Not(HasSubstr(FService.AccessTokenSecret())));
    EXPECT_THAT(text, Not(HasSubstr("oauth_signature")));
}

} // namespace
} // namespace tobrel::test
