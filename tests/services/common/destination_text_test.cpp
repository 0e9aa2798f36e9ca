#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bluesky_post_rules.h"
#include "services/bluesky/bluesky_record.h"
#include "services/common/destination_text.h"
#include "services/common/png_header.h"

namespace tobrel {
namespace {

std::string Repeat(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(DestinationText, LineBreaksBecomeLf) {
    EXPECT_EQ(WithLfBreaks("第1報\r\n震度5弱\r\nhttps://x"), "第1報\n震度5弱\nhttps://x");
    EXPECT_EQ(WithLfBreaks("a\rb\n\nc\r\n\r\n"), "a\nb\n\nc\n\n");
    EXPECT_EQ(WithLfBreaks(""), "");
}

// What a Misskey server keeps of a note's text: JavaScript's trim().
TEST(DestinationText, TrimmedAsJavaScriptTrims) {
    const struct {
        const char* Text;
        const char* Trimmed;
    } cases[] = {
        {"第1報\n震源：福島県沖\n", "第1報\n震源：福島県沖"},
        {"\n\t 第1報　\r\n", "第1報"},           // the ideographic space too
        {"\u00a0\ufeff報\u2028\u3000\u200a", "報"}, // no-break, BOM, separators
        {"a \n b", "a \n b"},                       // inside, nothing is cut
        {"\u200b報\u200b", "\u200b報\u200b"},     // a zero-width space is no space
        {"\u0085報", "\u0085報"},                   // nor is NEL
        {" \n\u3000", ""},
        {"", ""},
        {"\xff ", "\xff"}, // a stray byte stays
    };
    for (const auto& test : cases)
        EXPECT_EQ(JavaScriptTrim(test.Text), test.Trimmed) << test.Text;
}

TEST(DestinationText, GraphemesAreCountedAsReadersSeeThem) {
    struct TCase {
        const char* Text;
        std::size_t Graphemes;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"震度５弱", 4},
        {"e\xCC\x81", 1},                                  // e + combining acute
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", 1}, // man ZWJ woman
        {"\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5", 1},             // flag JP
        {"\r\n", 1},
        {"a\xFF" "b", 3}, // a stray byte stands alone
    };
    for (const auto& c : cases)
        EXPECT_EQ(GraphemeCount(c.Text), c.Graphemes) << c.Text;
}

TEST(DestinationText, XWeighsJapaneseTwiceAndAddressesAs23) {
    struct TCase {
        std::string Text;
        std::size_t Length;
    } cases[] = {
        {"", 0},
        {"abc M7.6", 8},
        {"震度５弱", 8},
        {"e\xCC\x81", 1},               // NFC: one é
        {"\xE2\x80\x94\xE2\x80\x99", 2}, // an em dash and a quotation mark count 1
        {"\xF0\x9F\x98\x80", 2},         // an emoji
        {"\r\n", 2},
        {"地図 https://maps.google.com/maps?t=k&q=37.50,137.30&z=5 まで", 4 + 1 + 23 + 1 + 4},
        {"a\xFF", 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XWeightedLength(c.Text), c.Length) << c.Text;
    EXPECT_EQ(XWeightedLength(Repeat("震", 140)), XMaxWeightedLength);
}

TEST(DestinationText, LongTextIsCutTo299GraphemesAndAnEllipsis) {
    const std::string exact = Repeat("震", 300);
    EXPECT_EQ(BlueskyText(exact), exact);

    const std::string over = Repeat("震", 299) + "e\xCC\x81" + "X";
    const std::string cut = BlueskyText(over);
    EXPECT_EQ(cut, Repeat("震", 299) + "…");
    EXPECT_EQ(GraphemeCount(cut), 300u);

    // A cluster is never split: the 299th grapheme is the whole family.
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9";
    const std::string clusters = Repeat("a", 298) + family + Repeat("b", 5);
    EXPECT_EQ(BlueskyText(clusters), Repeat("a", 298) + family + "…");

    // CR LF counts as one break before the cut.
    EXPECT_EQ(BlueskyText(Repeat("x\r\n", 150)), Repeat("x\n", 150));
}

TEST(DestinationText, LogSafeTextHasNoBreaksAndEndsOnACharacter) {
    EXPECT_EQ(LogSafe("bad\r\ntoken\t!"), "bad  token !");
    const std::string longText = Repeat("あ", 100); // 300 bytes
    const std::string safe = LogSafe(longText);
    EXPECT_EQ(safe, Repeat("あ", 66) + "…");
}

// A facet as a test reads it: link or tag, the text it covers, its URI or tag.
struct TFacet {
    std::string Kind;
    std::string Covered;
    std::string Value;
    bool operator==(const TFacet&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TFacet& facet) {
    return out << facet.Kind << " \"" << facet.Covered << "\" " << facet.Value;
}

std::vector<TFacet> Facets(const std::string& text, const nlohmann::json& facets) {
    std::vector<TFacet> read;
    for (const auto& facet : facets) {
        const std::size_t start = facet["index"]["byteStart"];
        const std::size_t end = facet["index"]["byteEnd"];
        const auto& feature = facet["features"][0];
        const bool link = feature["$type"] == "app.bsky.richtext.facet#link";
        read.push_back({link ? "link" : "tag", text.substr(start, end - start),
                        feature[link ? "uri" : "tag"]});
    }
    return read;
}

TEST(BlueskyRecord, LinksAndHashtagsBecomeFacets) {
    const std::string tag64 = Repeat("震", 64);
    const struct TCase {
        std::string Text;
        std::vector<TFacet> Expected;
    } cases[] = {
        {"震源地図\nhttps://maps.example/m?ll=36.0,136.0&z=5\n続報https://b.example/x地図",
         {{"link", "https://maps.example/m?ll=36.0,136.0&z=5", "https://maps.example/m?ll=36.0,136.0&z=5"},
          {"link", "https://b.example/x", "https://b.example/x"}}},
        // http too; the sentence's closing punctuation is not the link's.
        {"詳細は http://plain.example/a. と (HTTPS://x.example/p) と https://x.example/a_(b)",
         {{"link", "http://plain.example/a", "http://plain.example/a"},
          {"link", "HTTPS://x.example/p", "HTTPS://x.example/p"},
          {"link", "https://x.example/a_(b)", "https://x.example/a_(b)"}}},
        {"https:// 地図 http://", {}},
        {"【緊急地震速報】#地震 #EEW_テスト\n＃津波、#震度５弱",
         {{"tag", "#地震", "地震"},
          {"tag", "#EEW_テスト", "EEW_テスト"},
          {"tag", "＃津波", "津波"},
          {"tag", "#震度５弱", "震度５弱"}}},
        {"#防災・減災 #a·b", {{"tag", "#防災・減災", "防災・減災"}, {"tag", "#a·b", "a·b"}}},
        // After a letter, all digits, a keycap and a lone "#": no tag.
        {"震度#3 abc#tag #123 #\xEF\xB8\x8F\xE2\x83\xA3 # ##", {}},
        // A "#" inside a link is the link's, and a link is never part of a tag.
        {"https://x.example/#frag #地震",
         {{"link", "https://x.example/#frag", "https://x.example/#frag"}, {"tag", "#地震", "地震"}}},
        {"詳細:#https://x.example/a", {{"link", "https://x.example/a", "https://x.example/a"}}},
        {"#" + tag64 + " #" + tag64 + "震", {{"tag", "#" + tag64, tag64}}},
    };
    for (const TCase& c : cases) {
        const nlohmann::json facets = RichTextFacets(c.Text);
        EXPECT_EQ(Facets(c.Text, facets), c.Expected) << c.Text;
        // Every range stands on whole UTF-8 characters of the text.
        nlohmann::json record = {{"$type", "app.bsky.feed.post"}, {"text", c.Text},
                                 {"createdAt", "2026-12-13T02:09:05.007Z"}, {"facets", facets}};
        if (facets.empty())
            record.erase("facets");
        EXPECT_EQ(test::PostRecordProblem(record), "") << c.Text;
    }
    // The offsets are UTF-8 bytes: 4 kanji of 3 bytes and a LF before the link.
    const auto facets = RichTextFacets(cases[0].Text);
    EXPECT_EQ(facets[0]["index"]["byteStart"], 13);
    EXPECT_EQ(facets[0]["index"]["byteEnd"], 13 + 40);

    // A byte that is not UTF-8 goes out as U+FFFD, and the offsets count it so.
    const auto broken = PostRecord("#c\xBD #地震", "2026-12-13T02:09:05.007Z", nullptr, {});
    EXPECT_EQ(broken["text"], "#c\xEF\xBF\xBD #地震");
    EXPECT_EQ(test::PostRecordProblem(broken), "");
    EXPECT_EQ(Facets(broken["text"], broken["facets"]),
              (std::vector<TFacet>{{"tag", "#c", "c"}, {"tag", "#地震", "地震"}}));
}

TEST(BlueskyRecord, ALinkOrTagCutShortWithTheTextHasNoFacet) {
    const std::string whole = Repeat("あ", 296) + " #地震";
    EXPECT_EQ(Facets(BlueskyText(whole), PostRecord(whole, "t", nullptr, {})["facets"]),
              (std::vector<TFacet>{{"tag", "#地震", "地震"}}));
    // Two graphemes more: "#地" stands before the "…", and is no tag.
    const auto cut = PostRecord(whole + "津波", "2026-12-13T02:09:05.007Z", nullptr, {});
    EXPECT_TRUE(cut["text"].get<std::string>().ends_with(" #地…"));
    EXPECT_FALSE(cut.contains("facets"));
    const auto link = PostRecord(Repeat("あ", 280) + " https://x.example/abcdefghijklmnop", "t", nullptr, {});
    EXPECT_FALSE(link.contains("facets"));
}

TEST(BlueskyRecord, PngHeaderGivesTheAspectRatio) {
    const std::string signature("\x89PNG\r\n\x1a\n", 8);
    const auto header = [&](std::uint32_t width, std::uint32_t height) {
        std::string bytes = signature + std::string("\0\0\0\x0dIHDR", 8);
        for (const std::uint32_t value : {width, height})
            for (int shift = 24; shift >= 0; shift -= 8)
                bytes += static_cast<char>((value >> shift) & 0xff);
        return bytes + std::string("\x08\x06\0\0\0", 5);
    };
    EXPECT_EQ(ReadPngSize(header(1200, 675)), (TPictureSize{1200, 675}));
    EXPECT_EQ(ReadPngSize(header(0x7fffffff, 1)), (TPictureSize{0x7fffffff, 1}));
    const std::string bad[] = {
        "",
        header(1200, 675).substr(0, 23),                   // cut inside the height
        "GIF89a" + header(1200, 675).substr(6),            // another signature
        signature + std::string("\0\0\0\x0dIDAT", 8) + header(1, 1).substr(16), // IHDR missing
        header(0, 675),
        header(1200, 0),
        header(0x80000000, 675),
    };
    for (const std::string& bytes : bad)
        EXPECT_EQ(ReadPngSize(bytes), std::nullopt);
}

TEST(BlueskyRecord, CreatedAtIsUtcWithMilliseconds) {
    using namespace std::chrono;
    const sys_time<milliseconds> time = sys_days{2026y / December / 13} + 2h + 9min + 5s + 7ms;
    EXPECT_EQ(RecordTime(time), "2026-12-13T02:09:05.007Z");
    EXPECT_EQ(RecordTime(sys_days{1970y / January / 1} - 1ms), "1969-12-31T23:59:59.999Z");
}

TEST(BlueskyRecord, RecordCarriesPictureAndReply) {
    const TBlueskyImage image{{{"$type", "blob"},
                               {"ref", {{"$link", "bafkreib"}}},
                               {"mimeType", "image/png"},
                               {"size", 5}},
                              "緊急地震速報 第7報の地図",
                              TPictureSize{1200, 675}};
    TReplyTarget reply{{"at://did:plc:a/app.bsky.feed.post/1", "c1"},
                       {"at://did:plc:a/app.bsky.feed.post/2", "c2"}};
    const auto record = PostRecord("text", "2026-12-13T02:09:05.007Z", &image, reply);
    EXPECT_EQ(record["$type"], "app.bsky.feed.post");
    EXPECT_EQ(record["langs"], nlohmann::json::array({"ja"}));
    EXPECT_FALSE(record.contains("facets"));
    EXPECT_EQ(record["embed"]["$type"], "app.bsky.embed.images");
    EXPECT_EQ(record["embed"]["images"][0]["image"], image.Blob);
    EXPECT_EQ(record["embed"]["images"][0]["alt"], "緊急地震速報 第7報の地図");
    EXPECT_EQ(record["embed"]["images"][0]["aspectRatio"],
              (nlohmann::json{{"width", 1200}, {"height", 675}}));
    EXPECT_EQ(record["reply"]["root"]["cid"], "c1");
    EXPECT_EQ(record["reply"]["parent"]["cid"], "c2");
    EXPECT_EQ(test::PostRecordProblem(record), "");

    // A picture whose header gave no size has no aspect ratio.
    TBlueskyImage unsized = image;
    unsized.Size.reset();
    EXPECT_FALSE(PostRecord("text", "t", &unsized, {})["embed"]["images"][0].contains("aspectRatio"));

    // A chain of two: the parent is the root as well.
    const auto second = PostRecord("text", "t", nullptr, TReplyTarget{{}, reply.Parent});
    EXPECT_EQ(second["reply"]["root"], second["reply"]["parent"]);
    EXPECT_FALSE(second.contains("embed"));
    EXPECT_FALSE(PostRecord("text", "t", nullptr, {}).contains("reply"));
}

} // namespace
} // namespace tobrel
