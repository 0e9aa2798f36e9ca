/*
 * Posts through a Telegram destination to the Bot API served by FService. It checks the messages
 * FTelegramStandIn records, the report lines in FReports and what each TPostResult says. A post
 * with a picture goes as sendPhoto with the text as its caption, and one without goes as
 * sendMessage; each later post replies to an earlier message id. Text is sent plain and measured
 * in UTF-16 code units, with CR LF counted as one, and a caption that is too long is cut at a
 * whole character. Bad settings, unreadable reply ids, refused pictures and server faults each
 * leave one report line, and the bot token never appears in any of them.
 */
#include <ctime>

#include "channel_fixture.h"
#include "common/text_encoding.h"

namespace tobrel::test {
namespace {

using ::testing::HasSubstr;
using TTelegramTest = TChannelTest;

TEST_F(TTelegramTest, APhotoWithItsCaptionThenRepliesInOneChain) {
    // A channel's @name and its numeric id reach the same chat.
    for (const std::string& chat : {FTelegramStandIn.ChatName(), FTelegramStandIn.ChatId()}) {
        SCOPED_TRACE(chat);
        FReports.clear();
        auto telegram = Telegram(chat);
        // The asterisks and the HTML tag go out literally, because no parse mode is sent.
        const TPostResult first = telegram.Post({"第1報\r\n*太字* <b>", FPicture, {}, "k1"});
        ASSERT_TRUE(first.Ok) << first.Message << "\n" << Problems();
        const TPostResult second = telegram.Post({"第2報", "", {first.Post, first.Post}, "k2"});
        ASSERT_TRUE(second.Ok) << second.Message << "\n" << Problems();
        // The pair's second entry, the second post, is the one the third post replies to, as the
        // check on messages[2] shows.
        const TPostResult third = telegram.Post({"第3報", FPicture, {first.Post, second.Post}, "k3"});
        ASSERT_TRUE(third.Ok) << third.Message << "\n" << Problems();
        EXPECT_EQ(FReports, (TReports{{"Info: Telegram/SendPhoto", "OK"},
                                      {"Info: Telegram/SendMessage", "OK"},
                                      {"Info: Telegram/SendPhoto", "OK"}}));
    }
    EXPECT_EQ(Problems(), "");
    const auto messages = FTelegramStandIn.Messages();
    // Both rounds post into one store, three messages per chat form, so six in all.
    ASSERT_EQ(messages.size(), 6u);
    // Plain text: no parse mode, the markup signs as they are.
    EXPECT_EQ(messages[0]["method"], "sendPhoto");
    EXPECT_EQ(messages[0]["caption"], "第1報\n*太字* <b>");
    EXPECT_EQ(messages[0]["photo_name"], "Img1.png");
    EXPECT_FALSE(messages[0].contains("parse_mode"));
    EXPECT_FALSE(messages[0].contains("reply_parameters"));
    EXPECT_EQ(messages[1]["method"], "sendMessage");
    EXPECT_EQ(messages[1]["text"], "第2報");
    EXPECT_FALSE(messages[1].contains("parse_mode"));
    EXPECT_EQ(messages[1]["reply_parameters"]["message_id"], messages[0]["message_id"]);
    EXPECT_EQ(messages[2]["reply_parameters"]["message_id"], messages[1]["message_id"]);
    // With the numeric chat id, chat_id is sent as a JSON number, not as text.
    EXPECT_EQ(messages[4]["chat_id"], std::stoll(FTelegramStandIn.ChatId()));
    ExpectNoSecretIn(FReports, FTelegramStandIn.Token());
}

TEST_F(TTelegramTest, TextsAreMeasuredAsTelegramCountsThem) {
    auto telegram = Telegram();
    // U+20BB7 is two UTF-16 code units; CR LF goes as one LF.
    const std::string astral = "\xF0\xA0\xAE\xB7";
    struct TCase {
        std::string Text;
        bool Fits;
        bool FitsWithPicture;
    };
    // The caption limit is 1024 units and the message limit 4096. 1022 a's plus the astral
    // character make 1024 units and fit a caption, while 1023 plus it make 1025 and do not. 1023
    // a's plus CR LF count 1024. 4095 plus the astral character make 4097, too long even for a
    // message.
    const TCase cases[] = {
        {std::string(1024, 'a'), true, true},
        {std::string(1025, 'a'), true, false},
        {std::string(1022, 'a') + astral, true, true},
        {std::string(1023, 'a') + astral, true, false},
        {std::string(1023, 'a') + "\r\n", true, true},
        {std::string(4096, 'a'), true, false},
        {std::string(4095, 'a') + astral, false, false},
    };
    for (const TCase& test : cases) {
        EXPECT_EQ(telegram.TextFits(test.Text), test.Fits) << test.Text.size();
        EXPECT_EQ(telegram.TextFitsWithPicture(test.Text), test.FitsWithPicture) << test.Text.size();
    }
    // A text no list can shorten is cut at a whole character for the caption.
    std::string longText;
    // 1100 one-unit characters plus an astral one run well past 1024 units, so the caption must be
    // cut.
    for (int i = 0; i < 1100; ++i)
        longText += "震";
    ASSERT_TRUE(telegram.Post({longText + astral, FPicture, {}, "k"}).Ok) << Problems();
    const std::string caption = FTelegramStandIn.Messages().back()["caption"];
    EXPECT_LE(Utf16Length(caption), 1024u);
    // The ellipsis counts toward the 1024 units, and the cut falls just after a whole 震.
    EXPECT_TRUE(caption.ends_with("震…"));
}

// Each fault: one error line, whether it is tried again, and whether the
// post may stand alone (the message it replied to is gone).
TEST_F(TTelegramTest, FaultsAreOneErrorLineEach) {
    struct TCase {
        std::string Name;
        std::function<void()> Arrange;
        std::string Message;
        bool Passing;
        bool ReplyGone;
    };
    // Deleting the replied-to message makes Telegram answer 400 and sets ReplyGone. The 429 with
    // retry after 7 is the only passing case. A removed bot gets a 403 that is neither.
    const TCase cases[] = {
        {"reply to a deleted message", [&] { FTelegramStandIn.DeleteMessage("101"); },
         "HTTP/1.1 400 Bad Request: Bad Request: message to be replied not found", false, true},
        {"rate limit", [&] { FTelegramStandIn.Fail("sendMessage", 429, "", 1, 7); },
         "HTTP/1.1 429 Too Many Requests: Too Many Requests: retry after 7", true, false},
        {"bot removed", [&] { FTelegramStandIn.RemoveBot(); },
         "HTTP/1.1 403 Forbidden: Forbidden: bot was kicked from the channel chat", false, false},
    };
    // Every case replies to this same first message, always with the key k2.
    auto telegram = Telegram();
    const TPostResult first = telegram.Post({"第1報", "", {}, "k1"});
    ASSERT_TRUE(first.Ok) << Problems();
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        FReports.clear();
        test.Arrange();
        const TPostResult result = telegram.Post({"第2報", "", {first.Post, first.Post}, "k2"});
        EXPECT_FALSE(result.Ok);
        EXPECT_EQ(IsPassingFailure(result), test.Passing);
        EXPECT_EQ(result.ReplyGone, test.ReplyGone);
        EXPECT_EQ(FReports, (TReports{{"Error: Telegram/SendMessage", test.Message}}));
        if (test.Passing) {
            ASSERT_TRUE(result.RateLimitReset);
            // RateLimitReset is an absolute time: now plus the 7 seconds, allowing 2 seconds for
            // the test's own run.
            EXPECT_NEAR(static_cast<double>(*result.RateLimitReset - std::time(nullptr)), 7, 2);
        }
    }
}

// A remembered message id that is no Telegram message id (a damaged or
// edited quakes file) never stops the post: it goes without a reply, with
// one line that says so, also when the picture is refused and the text goes
// on alone.
TEST_F(TTelegramTest, AnUnreadableReplyIdLeavesThePostStandingAlone) {
    const std::string notPng = FFolder.File("broken.png");
    WriteWholeFile(notPng, "GIF89a not a png");
    // Twenty nines is more than the 19 digits a 64-bit id can have, 12a has a letter and -5 is not
    // positive. Each is posted with no picture, a good one, or one Telegram refuses.
    const struct {
        std::string Id;
        std::string Picture;
    } cases[] = {
        {"99999999999999999999", ""},
        {"99999999999999999999", notPng},
        {"12a", FPicture},
        {"-5", ""},
    };
    auto telegram = Telegram();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Id + " " + test.Picture);
        FReports.clear();
        // Only the messages this case sends are checked, counted from this size onward.
        const std::size_t before = FTelegramStandIn.Messages().size();
        const TPostRef remembered{test.Id, ""};
        const TPostResult result =
            telegram.Post({"第2報", test.Picture, {remembered, remembered}, "k"});
        ASSERT_TRUE(result.Ok) << result.Message << "\n" << Problems();
        const auto messages = FTelegramStandIn.Messages();
        ASSERT_GT(messages.size(), before);
        for (std::size_t i = before; i < messages.size(); ++i)
            EXPECT_FALSE(messages[i].contains("reply_parameters"));
        // The notice goes under the operation the post begins with, SendPhoto whenever a picture
        // is given, even one that is then refused.
        const std::string operation = test.Picture.empty() ? "SendMessage" : "SendPhoto";
        ASSERT_FALSE(FReports.empty());
        EXPECT_EQ(FReports[0], TReport("Info: Telegram/" + operation,
                                       "The message to reply to (\"" + test.Id +
                                           "\") is not a message id; the post goes without a "
                                           "reply"));
    }
}

TEST_F(TTelegramTest, APictureTelegramRefusesLeavesTheTextToGoAlone) {
    auto telegram = Telegram();
    const std::string notPng = FFolder.File("broken.png");
    // A GIF header under a .png name, which Telegram refuses with IMAGE_PROCESS_FAILED.
    WriteWholeFile(notPng, "GIF89a not a png");
    const TPostResult result = telegram.Post({"第1報", notPng, {}, "k1"});
    ASSERT_TRUE(result.Ok) << result.Message;
    ASSERT_EQ(FReports.size(), 2u);
    EXPECT_EQ(FReports[0], TReport("Error: Telegram/SendPhoto",
                                   "HTTP/1.1 400 Bad Request: Bad Request: IMAGE_PROCESS_FAILED; "
                                   "the text goes without the picture"));
    EXPECT_EQ(FReports[1], TReport("Info: Telegram/SendMessage", "OK"));
    // The fallback sendMessage carries the text that would have been the caption.
    EXPECT_EQ(FTelegramStandIn.Messages().back()["text"], "第1報");
}

TEST_F(TTelegramTest, TheTokenNeverReachesALogAndBadSettingsSendNothing) {
    const std::string token = FTelegramStandIn.Token();
    // A server that repeats the address it was sent.
    FTelegramStandIn.Fail("sendMessage", 400, "Bad Request: no /bot" + token + "/sendMessage here", 1);
    auto telegram = Telegram();
    const TPostResult echoed = telegram.Post({"本文", "", {}, "k"});
    EXPECT_FALSE(echoed.Ok);
    // The token inside the echoed text is replaced by (hidden) before it reaches the result.
    EXPECT_THAT(echoed.Message, HasSubstr("/bot(hidden)/sendMessage"));
    ExpectNoSecretIn(FReports, token);

    FService.ClearRequests();
    struct TCase {
        std::string Token;
        std::string Chat;
        std::string Message;
    };
    // Each account is refused before any request: a token with a slash and dots, a chat id with a
    // space, and an @name the check does not take.
    const TCase cases[] = {
        {"123/../getMe:abc", FTelegramStandIn.ChatName(),
         "The bot token is not of the form 123456:ABC…; nothing is sent"},
        {token, "tobrel quakes", "The chat id is not @name or a number; nothing is sent"},
        {token, "@abc", "The chat id is not @name or a number; nothing is sent"},
    };
    for (const TCase& test : cases) {
        FReports.clear();
        TTelegramDestination bad({true, FService.Host(), test.Token, test.Chat}, Collect(), Link());
        const TPostResult result = bad.Post({"本文", "", {}, "k"});
        // Refused marks a settings error rather than a server answer, and it is not passing.
        EXPECT_TRUE(result.Refused);
        EXPECT_FALSE(IsPassingFailure(result));
        EXPECT_EQ(FReports, (TReports{{"Error: Telegram/SendMessage", test.Message}}));
    }
    // Counted since ClearRequests above: none of the refused accounts sent anything.
    EXPECT_EQ(FService.RequestCount(), 0u);
}

TEST_F(TTelegramTest, AnAnswerThatIsNotTelegramsIsAClearError) {
    auto telegram = Telegram();
    // The sendMessage answer is replaced by the one TAnswer::Parse builds from huge:12, and it
    // holds no message id Telegram's form can yield.
    FService.SetAnswer("/bot" + FTelegramStandIn.Token() + "/sendMessage", *TAnswer::Parse("huge:12"));
    const TPostResult result = telegram.Post({"本文", "", {}, "k"});
    EXPECT_FALSE(result.Ok);
    // The request went out, so a message may exist, and this destination does not report retries
    // as safe.
    EXPECT_TRUE(result.MayHavePosted);
    EXPECT_FALSE(telegram.RetriesSafely());
    EXPECT_EQ(FReports, (TReports{{"Error: Telegram/SendMessage", "The answer has no message id"}}));
}

TEST_F(TTelegramTest, TheAccountCheckNamesTheBotAndItsChat) {
    auto telegram = Telegram();
    const TConnectionCheck check = telegram.CheckConnection();
    EXPECT_TRUE(check.Ok) << check.Text;
    // The check names the bot, then the chat it would post in.
    EXPECT_EQ(check.Text, "@tobrel_test_bot → 地震速報テスト");
    FTelegramStandIn.RemoveBot();
    const TConnectionCheck removed = telegram.CheckConnection();
    EXPECT_FALSE(removed.Ok);
    // After RemoveBot the check still names the bot, then gives the 403 from looking up the chat.
    EXPECT_EQ(removed.Text, "@tobrel_test_bot: HTTP/1.1 403 Forbidden: Forbidden: bot is not a "
                            "member of the channel chat");
    // Checking the connection sends no message at all.
    EXPECT_TRUE(FTelegramStandIn.Messages().empty());
    ExpectNoSecretIn(FReports, FTelegramStandIn.Token());
}

} // namespace
} // namespace tobrel::test
