#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "posting_records.h"
#include "record_reading.h"
#include "services/common/destination_text.h"
#include "services/discord/thread_name.h"

namespace tobrel::test {
namespace {

using TFields = std::vector<std::pair<std::string, std::string>>;

struct TNameCase {
    const char* Label;
    std::string Record;
    TFields Fields; // the worded fields, as the composer hands them on
    std::string Name;
};

TPostRequest Request(const std::string& text, const std::string& record = {},
                     const TFields& fields = {}) {
    TPostRequest request;
    request.Text = text;
    request.Record = RecordOf(record);
    request.Fields = fields;
    return request;
}

std::string Repeat(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(ForumThreadName, NamesTheQuakeWithWhatItsReportKnows) {
    const TFields fukushima = {{"震央地名", "福島県沖"}, {"最大震度", "5弱"}};
    TEew unknown;
    unknown.Epicentre = "";
    unknown.MaxIntensity = "不明";
    TEew five;
    five.MaxIntensity = "5-";
    TEew drill;
    drill.Kind = "1";
    TEew cancelled;
    cancelled.Kind = "3";
    const std::string noOrigin = "6,1,0,0,20140413181612,1,20140413225500,,,,,,,5-,5-:220,,0002";
    const std::string longPlace = Repeat("あ", 120);
    TEew farAway;
    farAway.Epicentre = longPlace;
    const std::vector<TNameCase> cases = {
        // The early warning's origin time, epicentre and forecast maximum;
        // its own words "5-" read as the post writes them.
        {"EEW",
         TEew{}.Line(),
         {{"震央地名", "福島県沖"}, {"最大震度", "3"}},
         "4/13 22:49 福島県沖 予想最大震度3"},
        {"EEW 5-", five.Line(), {{"震央地名", "福島県沖"}}, "4/13 22:49 福島県沖 予想最大震度5弱"},
        {"drill",
         drill.Line(),
         {{"震央地名", "福島県沖"}},
         "【訓練】4/13 22:49 福島県沖 予想最大震度3"},
        {"cancellation", cancelled.Line(), {}, "【取消】4/13 22:49"},
        {"information", QuakeInfo("3", "0", "1", "20140413225500", "5-"), fukushima,
         "4/13 22:49 福島県沖 最大震度5弱"},
        {"tsunami",
         TsunamiInfo("2", "0", "20140413230000"),
         {{"震央地名", "福島県沖"}},
         "4/13 22:49 福島県沖 津波警報"},
        // Long-period ground motion has no grade of its own: its intensity.
        {"long period",
         "61,3,0,0,20140413181612,1,20140413230000,20140413224902,福島県沖,289,"
         "37.30N 141.20E,60,5.1,5+,3:220,0004",
         {{"震央地名", "福島県沖"}},
         "4/13 22:49 福島県沖 最大震度5強"},
        {"tsunami observation",
         "71,1,0,0,20140413181612,1,20140413230000",
         {{"震央地名", "福島県沖"}},
         "福島県沖"},
        {"strong motion", Kmm("20140413181612", 1, "4.6"), {}, "4/13 18:16 推定震度5弱"},
        // Unknown parts are left out, never written as 不明.
        {"unknown epicentre and intensity",
         unknown.Line(),
         {{"震央地名", ""}, {"最大震度", "不明"}},
         "4/13 22:49"},
        {"no origin time", noOrigin, {{"震央地名", ""}, {"最大震度", "5弱"}}, "最大震度5弱"},
        // A name too long loses the end of its epicentre, never the rest.
        {"long epicentre",
         farAway.Line(),
         {{"震央地名", longPlace}},
         // 11 + 81 + 8 code points.
         "4/13 22:49 " + Repeat("あ", 80) + "… 予想最大震度3"},
    };
    for (const TNameCase& test : cases) {
        const std::string name = ForumThreadName(
            Request("[緊急地震速報]02:05:59現在\r\n第1報", test.Record, test.Fields), 100);
        EXPECT_EQ(name, test.Name) << test.Label;
        EXPECT_LE(CodePointCount(name), 100u) << test.Label;
    }
}

// Without a record (a manual post), or with a record of no quake, the first
// line with something in it names the thread.
TEST(ForumThreadName, AnythingElseIsNamedByItsFirstLine) {
    EXPECT_EQ(ForumThreadName(Request("\r\n  \r\n[緊急地震速報]02:05:59現在\r\n第1報"), 100),
              "[緊急地震速報]02:05:59現在");
    const std::string nankai = "8,1,0,0,南海トラフ地震臨時情報,調査中,,1,20240808170000";
    EXPECT_EQ(ForumThreadName(Request("【南海トラフ地震臨時情報】\r\n調査中", nankai), 100),
              "【南海トラフ地震臨時情報】");
    EXPECT_EQ(ForumThreadName(Request(Repeat("あ", 150)), 100), Repeat("あ", 99) + "…");
    EXPECT_EQ(ForumThreadName(Request("\r\n"), 100), "地震");
}

} // namespace
} // namespace tobrel::test
