#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "posting/bluesky_record.h"
#include "posting/destination_text.h"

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

TEST(BlueskyRecord, LinkFacetsUseUtf8ByteOffsets) {
    const std::string text = "震源地図\nhttps://maps.example/m?ll=36.0,136.0&z=5\n続報https://b.example/x地図";
    const auto facets = LinkFacets(text);
    ASSERT_EQ(facets.size(), 2u);
    const std::string first = "https://maps.example/m?ll=36.0,136.0&z=5";
    EXPECT_EQ(facets[0]["index"]["byteStart"], 13); // 4 kanji of 3 bytes and a LF
    EXPECT_EQ(facets[0]["index"]["byteEnd"], 13 + first.size());
    EXPECT_EQ(facets[0]["features"][0]["$type"], "app.bsky.richtext.facet#link");
    EXPECT_EQ(facets[0]["features"][0]["uri"], first);
    // A URL ends where Japanese text follows it without a space.
    EXPECT_EQ(facets[1]["features"][0]["uri"], "https://b.example/x");
    const std::size_t start = facets[1]["index"]["byteStart"];
    const std::size_t end = facets[1]["index"]["byteEnd"];
    EXPECT_EQ(text.substr(start, end - start), "https://b.example/x");

    EXPECT_TRUE(LinkFacets("http://plain.example https:// 地図").empty());
}

TEST(BlueskyRecord, CreatedAtIsUtcWithMilliseconds) {
    using namespace std::chrono;
    const sys_time<milliseconds> time = sys_days{2026y / December / 13} + 2h + 9min + 5s + 7ms;
    EXPECT_EQ(RecordTime(time), "2026-12-13T02:09:05.007Z");
    EXPECT_EQ(RecordTime(sys_days{1970y / January / 1} - 1ms), "1969-12-31T23:59:59.999Z");
}

TEST(BlueskyRecord, RecordCarriesPictureAndReply) {
    const nlohmann::json blob = {{"$type", "blob"}, {"ref", {{"$link", "bafk"}}}};
    TReplyTarget reply{{"at://did:plc:a/app.bsky.feed.post/1", "c1"},
                       {"at://did:plc:a/app.bsky.feed.post/2", "c2"}};
    const auto record = PostRecord("text", "2026-12-13T02:09:05.007Z", &blob, reply);
    EXPECT_EQ(record["$type"], "app.bsky.feed.post");
    EXPECT_EQ(record["langs"], nlohmann::json::array({"ja"}));
    EXPECT_FALSE(record.contains("facets"));
    EXPECT_EQ(record["embed"]["$type"], "app.bsky.embed.images");
    EXPECT_EQ(record["embed"]["images"][0]["image"], blob);
    EXPECT_EQ(record["embed"]["images"][0]["alt"], "");
    EXPECT_EQ(record["reply"]["root"]["cid"], "c1");
    EXPECT_EQ(record["reply"]["parent"]["cid"], "c2");

    // A chain of two: the parent is the root as well.
    const auto second = PostRecord("text", "t", nullptr, TReplyTarget{{}, reply.Parent});
    EXPECT_EQ(second["reply"]["root"], second["reply"]["parent"]);
    EXPECT_FALSE(second.contains("embed"));
    EXPECT_FALSE(PostRecord("text", "t", nullptr, {}).contains("reply"));
}

} // namespace
} // namespace tobrel
