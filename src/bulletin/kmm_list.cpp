/*
 * Builds the strong-motion field list from a record and words its prefecture detections. Each
 * detection is a six-character group: a two-character region code, turned into a name through
 * MakePrefList's code-to-name table, then four characters of acceleration. FormatPrefList joins up
 * to four such groups. MakeKMMList reads the record's fields in a fixed order and logs any failure
 * instead of passing it on.
 */
#include "bulletin/kmm_list.h"

#include <exception>

#include "bulletin/image_path.h"
#include "bulletin/number_text.h"
#include "bulletin/record_helpers.h"
#include "common/log_files.h"
#include "common/text_encoding.h"

namespace tobrel {

namespace {

constexpr const char* Regions[][2] = {
    {"10", "道央"},     {"11", "道南"},     {"12", "道北"},     {"13", "道東"},
    {"20", "青森県"},   {"21", "岩手県"},   {"22", "宮城県"},   {"23", "秋田県"},
    {"24", "山形県"},   {"25", "福島県"},   {"30", "茨城県"},   {"31", "栃木県"},
    {"32", "群馬県"},   {"33", "埼玉県"},   {"34", "千葉県"},   {"35", "東京都"},
    {"36", "神奈川県"}, {"37", "新潟県"},   {"38", "富山県"},   {"39", "石川県"},
    {"40", "福井県"},   {"41", "山梨県"},   {"42", "長野県"},   {"43", "岐阜県"},
    {"44", "静岡県"},   {"45", "愛知県"},   {"46", "三重県"},   {"50", "滋賀県"},
    {"51", "京都府"},   {"52", "大阪府"},   {"53", "兵庫県"},   {"54", "奈良県"},
    {"55", "和歌山県"}, {"56", "鳥取県"},   {"57", "島根県"},   {"58", "岡山県"},
    {"59", "広島県"},   {"60", "徳島県"},   {"61", "香川県"},   {"62", "愛媛県"},
    {"63", "高知県"},   {"70", "山口県"},   {"71", "福岡県"},   {"72", "佐賀県"},
    {"73", "長崎県"},   {"74", "熊本県"},   {"75", "大分県"},   {"76", "宮崎県"},
    {"77", "鹿児島県"}, {"80", "沖縄県"},   {"91", "相模湾"},
};

constexpr std::size_t GroupLength = 6;
constexpr std::size_t MaxGroupsShown = 4;

std::string AccelerationText(const std::u16string& text) {
    double gal = 0;
    if (!TryStrToFloat(Utf16ToUtf8(text), gal))
        return "-";
    // Below 100 gal one decimal is kept through FormatFixed1; from 100 up the value goes through
    // RoundHalfEven to a whole number. Text that does not parse shows as "-".
    if (gal < 100)
        return FormatFixed1(gal) + "gal";
    return FormatWhole(RoundHalfEven(gal)) + "gal";
}

// 検出都道府県の数: "0" for nothing, the last character of a field that begins
// with 0 (07 gives 7), anything else as it is.
std::string PrefectureCount(const std::string& field) {
    if (field.empty())
        return "0";
    if (field[0] != '0')
        return field;
    const std::u16string wide = Utf8ToUtf16(field);
    // The last character is taken in UTF-16, so "07" and "007" both give "7" and "0" gives "0".
    return Utf16ToUtf8(wide.substr(wide.size() - 1));
}

} // namespace

TFieldList MakePrefList() {
    TFieldList list;
    for (const auto& row : Regions)
        list.Add(row[0], row[1]);
    return list;
}

std::string FormatPrefList(const std::string& text, const TFieldList& prefList) {
    std::string result;
    if (text.empty())
        return result;
    const std::u16string wide = Utf8ToUtf16(text);
    // Lengths are counted in UTF-16 units, and the division drops a trailing partial group.
    const std::size_t groups = wide.size() / GroupLength;
    for (std::size_t i = 0; i < groups; ++i) {
        // Five groups show four and then "…"; exactly four show all four without it.
        if (i == MaxGroupsShown) {
            result += "…";
            break;
        }
        const std::u16string group = wide.substr(i * GroupLength, GroupLength);
        if (i > 0)
            result += ',';
        // The first two units are the code looked up in prefList and the other four the
        // acceleration: "3512.5" reads as code "35", 東京都, with acceleration text "12.5".
        result += prefList.Value(Utf16ToUtf8(group.substr(0, 2)));
        result += ' ';
        result += AccelerationText(group.substr(2));
    }
    return result;
}

void MakeKMMList(const TRecord& record, TFieldList& list, const TFieldList& prefList,
                 const std::string& dataFolder, const TClock& clock) {
    try {
        std::size_t read = 0;
        // read is incremented before each use, so the first call reads field 1, and each later
        // call reads the next field in the order of the Adds below.
        const auto next = [&] { return record.Field(++read); };
        list.Add("ToolType", next());
        // The clock is read once, so 現在日時 and 現在時間 show the same moment.
        const TDateTime now = clock();
        list.Add("現在日時", FormatDateTime(now));
        list.Add("現在時間", FormatTime(now));
        list.Add("検出時刻", FormatTime(StrToDateTimeEx2(next())));
        list.Add("報番号", "第" + next() + "報");
        list.Add("推定震度", next());
        list.Add("検出都道府県の数", PrefectureCount(next()));
        list.Add("検出都道府県リスト", FormatPrefList(next(), prefList));
        list.Add("メイン画像URL", MakeImagePath(dataFolder, next(), "TOptionsForm.MakeKMMList"));
        AddSeparatorItems(list);
    } catch (const std::exception& e) {
        WriteErrorLog("TOptionsForm.MakeKMMList", e.what());
    } catch (...) {
        WriteErrorLog("TOptionsForm.MakeKMMList", "unknown error");
    }
}

} // namespace tobrel
