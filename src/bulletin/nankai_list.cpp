/*
 * Words a Nankai Trough record as a field list. The kind name combines the kind with the keyword.
 * The headline and next-advisory texts are each cut into sentences and held as a one-group
 * sentence list, so a post can cut them only between sentences. All items are appended inside
 * MakeGuardedList.
 */
#include "bulletin/nankai_list.h"

#include <string_view>

#include "bulletin/info_wording.h"

namespace tobrel {

namespace {

constexpr const char* ListLabel = "TOptionsForm.MakeNankaiList";

TAreaList SentenceList(const std::string& text) {
    TAreaList list("", "", TListUnit::Sentences);
    // The list has one group with no heading, holding every sentence in order.
    list.AddGroup({}, Sentences(text));
    return list;
}

} // namespace

std::string NankaiKindName(int kind, const std::string& keyword) {
    // The keyword is added in full-width brackets only when present.
    if (kind == 1)
        return "南海トラフ地震臨時情報" + (keyword.empty() ? "" : "（" + keyword + "）");
    if (kind == 2)
        return "南海トラフ地震関連解説情報";
    return "南海トラフ地震に関連する情報";
}

std::vector<std::string> Sentences(const std::string& text) {
    static constexpr std::string_view End = "。";
    std::vector<std::string> sentences;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(End, start);
        // Stepping by End.size() moves past the whole multi-byte mark. "A。B" gives "A。" and "B",
        // and empty text gives no sentences.
        end = end == std::string::npos ? text.size() : end + End.size();
        sentences.push_back(text.substr(start, end - start));
        start = end;
    }
    return sentences;
}

void MakeNankaiList(const TNankaiRecord& record, TFieldList& list, const TInfoListInputs& inputs) {
    MakeGuardedList(ListLabel, [&] {
        list.Add("ToolType", record.ToolType);
        list.Add("情報の種類", NankaiKindName(record.Kind, record.Keyword));
        list.Add("表題", record.Title);
        list.Add("キーワード", record.Keyword);
        list.Add("地震 ID", record.EventId);
        list.Add("報番号", record.Serial.empty() ? "" : "第" + record.Serial + "報");
        list.Add("発表時刻", ClockTime(record.ReportTime));
        list.AddList("見出し", SentenceList(record.Headline));
        list.AddList("次の情報", SentenceList(record.NextAdvisory));
        AddNowItems(list, inputs.Clock);
        AddSeparatorItems(list);
    });
}

} // namespace tobrel
