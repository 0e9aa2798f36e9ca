// The rules the Discord, Telegram and webhook destinations apply before any
// request: which addresses, tokens and chats they take, how they cut and
// measure a text, the colour of a report, and the webhook's signature.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "posting_records.h"
#include "services/common/destination_text.h"
#include "services/common/https_url.h"
#include "services/discord/discord_destination.h"
#include "services/discord/report_grade.h"
#include "services/telegram/telegram_destination.h"
#include "services/webhook/webhook_body.h"

namespace tobrel {
namespace {

using test::Kmm;
using test::QuakeInfo;
using test::TEew;
using test::TsunamiInfo;

TEST(ChannelRules, DiscordTakesOnlyAWebhooksHttpsAddress) {
    struct TCase {
        const char* Url;
        const char* Host; // nullptr: refused
        const char* Reason = "";
    };
    // The refused forms are a plain http scheme, no scheme, a query, a non-numeric id "x1", an
    // extra path segment, an empty token, a channels path, user info, port 0, a percent-escaped
    // host, a fragment and a space in the host.
    const TCase cases[] = {
        {"https://discord.com/api/webhooks/1180000000000000001/AbC-d_e", "discord.com"},
        {"https://127.0.0.1:8443/api/webhooks/1/t", "127.0.0.1:8443"},
        {"http://discord.com/api/webhooks/1/t", nullptr, "https:// のほかの形"},
        {"discord.com/api/webhooks/1/t", nullptr, "https:// で始まる"},
        {"https://discord.com/api/webhooks/1/t?wait=false", nullptr, "/api/webhooks/ID/TOKEN"},
        {"https://discord.com/api/webhooks/x1/t", nullptr, "/api/webhooks/ID/TOKEN"},
        {"https://discord.com/api/webhooks/1/t/slack", nullptr, "/api/webhooks/ID/TOKEN"},
        {"https://discord.com/api/webhooks/1/", nullptr, "/api/webhooks/ID/TOKEN"},
        {"https://discord.com/api/channels/1/t", nullptr, "/api/webhooks/ID/TOKEN"},
        {"https://me:pw@discord.com/api/webhooks/1/t", nullptr, "ユーザー名"},
        {"https://discord.com:0/api/webhooks/1/t", nullptr, "ポート"},
        {"https://disc%6Frd.com/api/webhooks/1/t", nullptr, "サーバー名"},
        {"https://discord.com/api/webhooks/1/t#x", nullptr, "#"},
        {"https://discord .com/api/webhooks/1/t", nullptr, "形が正しくありません"},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Url);
        std::string reason;
        const auto webhook = ReadDiscordWebhookUrl(test.Url, reason);
        // ASSERT ends the whole test at the first case that goes the wrong way, and prints the
        // reason given.
        ASSERT_EQ(webhook.has_value(), test.Host != nullptr) << reason;
        if (webhook) {
            EXPECT_EQ(webhook->Host, test.Host);
            // Url() must give back the exact input, so an accepted address is kept as typed.
            EXPECT_EQ(webhook->Url(), std::string(test.Url));
        } else {
            // For accepted rows Reason stays "", which find matches at position 0; it is only
            // checked on refusal.
            EXPECT_NE(reason.find(test.Reason), std::string::npos) << reason;
            // The address may hold the token: the reason never repeats it.
            EXPECT_EQ(reason.find("/t"), std::string::npos) << reason;
        }
    }
}

// A token passes as digits, a colon and a tail; an empty side, letters before the colon, or a "/"
// or "?" in the tail fail it. A chat passes as "@" and a name or as a number with one leading
// minus. The cases refuse a four-letter name, a leading digit, a hyphen and a 34-character name.
TEST(ChannelRules, TelegramTakesABotTokenAndAChatOfTheirForms) {
    EXPECT_TRUE(IsTelegramToken("123456789:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw"));
    for (const char* bad : {"", "123456789", ":AAH", "abc:AAH", "123:AA/H", "123:AA?x=1", "123:"})
        EXPECT_FALSE(IsTelegramToken(bad)) << bad;
    for (const char* good : {"@tobrel_quakes", "@Quake5", "-1001234567890", "123456789"})
        EXPECT_TRUE(IsTelegramChatId(good)) << good;
    for (const char* bad : {"", "@", "@abcd", "@5quake", "@quake-bot", "tobrel", "--100", "-", "12a",
                            "@a234567890123456789012345678901234"})
        EXPECT_FALSE(IsTelegramChatId(bad)) << bad;
}

TEST(ChannelRules, TextsAreCutAtAWholeCharacter) {
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"; // 👨‍👩, one grapheme
    // Text that fits comes back whole with no ellipsis. "地震速報です" has 6 code points, so at a limit
    // of 4 three are kept and "…" takes the fourth.
    EXPECT_EQ(CutToLength("地震速報", 4, CodePointCount), "地震速報");
    EXPECT_EQ(CutToLength("地震速報です", 4, CodePointCount), "地震速…");
    // "ab", the family and "cd" make 7 code points. Keeping one code point of the family would
    // split it, so only "ab" stays before the "…".
    EXPECT_EQ(CutToLength("ab" + family + "cd", 5, CodePointCount), "ab…");
    EXPECT_EQ(CodePointCount(family), 3u);
    // A limit of 0 gives an empty string, not a lone ellipsis.
    EXPECT_EQ(CutToLength("abc", 0, CodePointCount), "");
    // Every occurrence of the secret is replaced, not only the first, and an empty secret leaves
    // the text as it was.
    EXPECT_EQ(WithoutSecret("GET /bot1:xy/sendMessage /bot1:xy", "1:xy"),
              "GET /bot(hidden)/sendMessage /bot(hidden)");
    EXPECT_EQ(WithoutSecret("nothing", ""), "nothing");
}

// The colour a Discord embed takes: JMA's intensity and tsunami colours.
TEST(ChannelRules, AReportsGradeAndColour) {
    TEew eew;
    eew.MaxIntensity = "6弱程度以上";
    TEew plain;
    // TEew left at its defaults gives words with intensity 3 in the cases below.
    TEew unknown;
    unknown.MaxIntensity = "不明";
    TEew cancelled;
    cancelled.Kind = "3";
    struct TCase {
        std::string Record;
        const char* Words; // nullptr: none
        std::uint32_t Colour = 0;
    };
    // A nullptr Words means no grade at all. Intensity 3 gets 0x0041FF both from an EEW and from a
    // Kmm row, so the colour follows the grade and not the kind of report.
    const TCase cases[] = {
        {eew.Line(), "予想最大震度6弱程度以上", 0xFF2800},
        {plain.Line(), "予想最大震度3", 0x0041FF},
        {unknown.Line(), nullptr},
        {cancelled.Line(), nullptr},
        {QuakeInfo("3", "0", "1", "20140413225500", "7", "7:220"), "最大震度7", 0xB40068},
        {QuakeInfo("3", "0", "1", "20140413225500", "5-", "5-:220"), "最大震度5弱", 0xFFE600},
        {QuakeInfo("2", "0", "1", "20140413225500", "", ""), nullptr},
        {QuakeInfo("3", "2", "1", "20140413225500"), nullptr},
        {Kmm("20140417210548", 1, "2.5"), "推定震度3", 0x0041FF},
        {TsunamiInfo("1", "0", "20140413230000"), "大津波警報", 0x9600C8},
        {TsunamiInfo("3", "0", "20140413230000"), "津波注意報", 0xFAE100},
        {TsunamiInfo("5", "0", "20140413230000"), "解除", 0x828282},
        {"", nullptr},
        {"9,garbage", nullptr},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Record);
        const auto record = ReadRecord(test.Record);
        // ReadRecord failing, as for "" or "9,garbage", lands on nullopt the same way as
        // ReportGrade finding no grade.
        const auto grade = record ? ReportGrade(*record) : std::nullopt;
        ASSERT_EQ(grade.has_value(), test.Words != nullptr);
        if (grade) {
            EXPECT_EQ(grade->Words, test.Words);
            EXPECT_EQ(grade->Colour, test.Colour);
        }
    }
}

// The body comes first and the key second; the digest is lowercase hex after a "sha256=" prefix.
TEST(ChannelRules, TheWebhookSignatureIsHmacSha256InHex) {
    // RFC 4231, test case 2.
    EXPECT_EQ(WebhookSignature("what do ya want for nothing?", "Jefe"),
              "sha256=5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // That millisecond count is 14:36:41.300 UTC; adding nine hours for JST gives 23:36:41.300
    // with a +09:00 suffix.
    EXPECT_EQ(JstIsoTime(std::chrono::system_clock::time_point(std::chrono::milliseconds(1647441401300))),
              "2022-03-16T23:36:41.300+09:00");
    // -1 ms must floor to the previous second's .999 rather than round toward zero; nine hours
    // later it is 08:59:59.999.
    EXPECT_EQ(JstIsoTime(std::chrono::system_clock::time_point(std::chrono::milliseconds(-1))),
              "1970-01-01T08:59:59.999+09:00");
}

} // namespace
} // namespace tobrel
