/*
 * Holds one allowance table per bulletin type and the tweet length estimate built on them. Each
 * MakeCountBase function loads its rows, in table order, into a TFieldList of names with
 * decimal-text allowances through LoadTable. EstimateTweetLength walks a template's entries. A
 * bracketed literal counts its own UTF-16 length minus the two brackets. Any other entry counts
 * the allowance its name parses to in the given table. TweetLength measures finished text with the
 * same Utf16Length used for literals, so estimates and real lengths share units.
 */
#include "bulletin/tweet_length.h"

#include <exception>
#include <utility>

#include "common/log_files.h"
#include "common/text_encoding.h"

namespace tobrel {

namespace {

using TRow = std::pair<const char*, const char*>;

// Allowances are written as decimal text and parsed back with TryStrToInt during the estimate; a
// row of "0", such as ToolType, matches its name but adds nothing.
constexpr TRow EewRows[] = {
    {"ToolType", "0"},          {"地震 ID", "14"},        {"報番号", "4"},
    {"最終報", "3"},            {"発表時刻", "8"},        {"受信時刻", "8"},
    {"地震発生時刻", "8"},      {"震央地名", "10"},       {"震央コード", "3"},
    {"震源の緯度・経度", "12"}, {"マグニチュード", "3"},  {"震源の深さ", "5"},
    {"現在地の予想震度", "3"},  {"最大震度", "3"},        {"P波の猶予時間", "10"},
    {"S波の猶予時間", "6"},     {"精度", "11"},           {"現在地の警報", "2"},
    {"計算結果", "15"},         {"現在日時", "19"},       {"現在時間", "8"},
    {"震源地図URL", "23"},      {"メイン画像URL", "23"},  {"<半角空白>", "1"},
    {"<全角空白>", "1"},        {"<コンマ>", "1"},        {"<改行>", "1"},
    {"警報地域の数", "7"},      {"EEW確度", "4"},         {"予想最大長周期地震動階級", "14"},
    {"対象地域の予想震度", "30"},
};

// Every table ends with the same four separator names at 1 each, so each separator in a template
// adds one.
constexpr TRow KmmRows[] = {
    {"ToolType", "0"},          {"現在日時", "19"},         {"現在時間", "8"},
    {"検出時刻", "8"},          {"報番号", "4"},            {"推定震度", "3"},
    {"検出都道府県の数", "2"},  {"検出都道府県リスト", "52"}, {"メイン画像URL", "23"},
    {"<半角空白>", "1"},        {"<全角空白>", "1"},        {"<コンマ>", "1"},
    {"<改行>", "1"},
};

// The picture adds no text to these two, so it counts nothing.
constexpr TRow QuakeInfoRows[] = {
    {"ToolType", "0"},        {"情報の種類", "11"},       {"地震 ID", "14"},
    {"報番号", "4"},          {"発表時刻", "8"},          {"地震発生時刻", "5"},
    {"地震発生日時", "10"},   {"震央地名", "10"},         {"詳細震央地名", "8"},
    {"震央コード", "3"},      {"震源の緯度・経度", "14"}, {"震源の深さ", "5"},
    {"マグニチュード", "3"},  {"最大震度", "2"},          {"地震の概要", "36"},
    {"震度一覧", "60"},       {"観測地域の数", "4"},      {"津波の情報", "20"},
    {"その他の付加文", "24"}, {"現在日時", "19"},         {"現在時間", "8"},
    {"震源地図URL", "23"},    {"メイン画像URL", "0"},     {"<半角空白>", "1"},
    {"<全角空白>", "1"},      {"<コンマ>", "1"},          {"<改行>", "1"},
};

// Each area list has its own fixed allowance, the all-grades list the largest of them; the
// estimate never looks at a real list's length.
constexpr TRow TsunamiInfoRows[] = {
    {"ToolType", "0"},        {"津波情報の種類", "10"},   {"地震 ID", "14"},
    {"発表時刻", "8"},        {"津波の地域", "60"},       {"大津波警報の地域", "10"},
    {"津波警報の地域", "20"}, {"津波注意報の地域", "30"}, {"津波予報の地域", "30"},
    {"解除された地域", "30"}, {"到達予想", "40"},         {"警報・注意報の地域の数", "4"},
    {"津波のコメント", "60"}, {"地震発生時刻", "5"},      {"地震発生日時", "10"},
    {"震央地名", "10"},       {"マグニチュード", "3"},    {"地震の概要", "24"},
    {"現在日時", "19"},       {"現在時間", "8"},          {"メイン画像URL", "0"},
    {"<半角空白>", "1"},      {"<全角空白>", "1"},        {"<コンマ>", "1"},
    {"<改行>", "1"},
};

// One of the three lists fills a post, by the kind of observation.
constexpr TRow TsunamiObsRows[] = {
    {"ToolType", "0"},           {"津波情報の種類", "22"},     {"地震 ID", "14"},
    {"報番号", "4"},             {"発表時刻", "8"},            {"発表中の津波警報等", "5"},
    {"観測点の一覧", "50"},      {"最も高い津波", "10"},       {"観測点の数", "4"},
    {"沿岸の推定", "10"},        {"満潮時刻と到達予想", "10"}, {"地震発生時刻", "5"},
    {"地震発生日時", "10"},      {"震央地名", "10"},           {"マグニチュード", "3"},
    {"地震の概要", "24"},        {"現在日時", "19"},           {"現在時間", "8"},
    {"メイン画像URL", "0"},      {"<半角空白>", "1"},          {"<全角空白>", "1"},
    {"<コンマ>", "1"},           {"<改行>", "1"},
};

constexpr TRow LongPeriodRows[] = {
    {"ToolType", "0"},          {"情報の種類", "14"},           {"地震 ID", "14"},
    {"報番号", "4"},            {"発表時刻", "8"},              {"最大長周期地震動階級", "1"},
    {"長周期地震動階級一覧", "40"}, {"観測地域の数", "4"},      {"地震発生時刻", "5"},
    {"地震発生日時", "10"},     {"震央地名", "10"},             {"震央コード", "3"},
    {"震源の緯度・経度", "14"}, {"震源の深さ", "5"},            {"マグニチュード", "3"},
    {"最大震度", "2"},          {"地震の概要", "36"},           {"現在日時", "19"},
    {"現在時間", "8"},          {"震源地図URL", "23"},          {"メイン画像URL", "0"},
    {"<半角空白>", "1"},        {"<全角空白>", "1"},            {"<コンマ>", "1"},
    {"<改行>", "1"},
};

// A headline runs to several sentences; a post that cannot hold it cuts it.
constexpr TRow NankaiRows[] = {
    {"ToolType", "0"},    {"情報の種類", "21"}, {"表題", "21"},       {"キーワード", "6"},
    {"地震 ID", "14"},    {"報番号", "4"},      {"発表時刻", "8"},    {"見出し", "100"},
    {"次の情報", "60"},   {"現在日時", "19"},   {"現在時間", "8"},    {"<半角空白>", "1"},
    {"<全角空白>", "1"},  {"<コンマ>", "1"},    {"<改行>", "1"},
};

// Templated on the array size so one loader serves tables of any row count; each pair is read as
// name and allowance.
template <std::size_t N>
TFieldList LoadTable(const TRow (&rows)[N], const char* label) {
    TFieldList list;
    // The try wraps the whole loop: a throw from Add is logged once under label, the rows before
    // it stay, and the partial list is returned instead of rethrown.
    try {
        for (const auto& [name, length] : rows)
            list.Add(name, length);
    } catch (const std::exception& e) {
        WriteErrorLog(label, e.what());
    }
    return list;
}

} // namespace

TFieldList MakeCountBase() { return LoadTable(EewRows, "TOptionsForm.MakeCountBase"); }

TFieldList MakeCountBaseKMM() { return LoadTable(KmmRows, "TOptionsForm.MakeCountBaseKMM"); }

TFieldList MakeCountBaseQuakeInfo() {
    return LoadTable(QuakeInfoRows, "TOptionsForm.MakeCountBaseQuakeInfo");
}

TFieldList MakeCountBaseTsunamiInfo() {
    return LoadTable(TsunamiInfoRows, "TOptionsForm.MakeCountBaseTsunamiInfo");
}

TFieldList MakeCountBaseTsunamiObs() {
    return LoadTable(TsunamiObsRows, "TOptionsForm.MakeCountBaseTsunamiObs");
}

TFieldList MakeCountBaseLongPeriod() {
    return LoadTable(LongPeriodRows, "TOptionsForm.MakeCountBaseLongPeriod");
}

TFieldList MakeCountBaseNankai() { return LoadTable(NankaiRows, "TOptionsForm.MakeCountBaseNankai"); }

int EstimateTweetLength(const TTemplate& entries, const TFieldList& countBase) {
    // Summed in long long and narrowed to int only on return.
    long long n = 0;
    for (const std::string& entry : entries) {
        // An entry is a literal whenever its first byte is '['. "[地震]" measures 4 UTF-16 units and
        // adds 2, and "[]" adds nothing.
        if (!entry.empty() && entry[0] == '[') {
            // The literal without its brackets; a lone "[" adds nothing.
            const long long length = static_cast<long long>(Utf16Length(entry)) - 2;
            if (length > 0)
                n += length;
            continue;
        }
        long long allowance = 0;
        // Only a value that parses is added; when TryStrToInt fails the entry contributes nothing.
        if (TryStrToInt(countBase.Value(entry), allowance))
            n += allowance;
    }
    return static_cast<int>(n);
}

// n is not compared with 140 here, so an estimate of 152 reads "文字数: 152 /140".
std::string EstimateCaption(int n) { return "文字数: " + std::to_string(n) + " /140"; }

int TweetLength(const std::string& text) { return static_cast<int>(Utf16Length(text)); }

} // namespace tobrel
