/*
 * Supplies the fixed item names of each record kind's field list, template editor and description
 * editor. Each list is built once, in a function-local static on its first call, and is returned
 * by reference for the rest of the program. The first four editor lists are written out by hand
 * because they reorder their field list's names. The tsunami observation, long-period and Nankai
 * editor lists come from their field lists through EditorNames, and DescriptionItemNames trims
 * editor lists for picture descriptions. Derived lists call the functions they come from, so the
 * source list is always built first, whatever the order of calls.
 */
#include "bulletin/item_names.h"

namespace tobrel {

const std::vector<std::string>& EewItemNames() {
    // Holds the names of EewEditorItemNames plus "ToolType" and the four separators, in field-list
    // order rather than editor order.
    static const std::vector<std::string> names = {
        "ToolType", "地震 ID", "報番号", "最終報", "発表時刻", "受信時刻", "地震発生時刻",
        "震央地名", "震央コード", "震源の緯度・経度", "マグニチュード", "震源の深さ",
        "現在地の予想震度", "最大震度", "P波の猶予時間", "S波の猶予時間", "精度",
        "現在地の警報", "計算結果", "現在日時", "現在時間", "震源地図URL", "メイン画像URL",
        "<半角空白>", "<全角空白>", "<コンマ>", "<改行>", "警報地域の数", "EEW確度",
        "予想最大長周期地震動階級", AccountForecastsItem};
    return names;
}

const std::vector<std::string>& KmmItemNames() {
    // Its last four names are the separators, which KmmEditorItemNames leaves out along with
    // "ToolType".
    static const std::vector<std::string> names = {
        "ToolType", "現在日時", "現在時間", "検出時刻", "報番号", "推定震度",
        "検出都道府県の数", "検出都道府県リスト", "メイン画像URL",
        "<半角空白>", "<全角空白>", "<コンマ>", "<改行>"};
    return names;
}

const std::vector<std::string>& EewEditorItemNames() {
    // Holds the names of EewItemNames less "ToolType" and the separators, reordered for the
    // editor. The two current-time items come first, the long-period class right after 最大震度 and
    // EEW確度 after 精度. EditorNames would keep list order, so this list is written out by hand.
    static const std::vector<std::string> names = {
        "現在日時", "現在時間", "地震 ID", "報番号", "最終報", "発表時刻", "受信時刻",
        "地震発生時刻", "震央地名", "震央コード", "震源の緯度・経度", "マグニチュード",
        "震源の深さ", "現在地の予想震度", "最大震度", "予想最大長周期地震動階級", "P波の猶予時間",
        "S波の猶予時間", "精度",
        "EEW確度", "現在地の警報", "警報地域の数", "計算結果", "震源地図URL", "メイン画像URL",
        AccountForecastsItem};
    return names;
}

const std::vector<std::string>& KmmEditorItemNames() {
    // The strong-motion field list less "ToolType" and the separators, in list order.
    static const std::vector<std::string> names = {
        "現在日時", "現在時間", "検出時刻", "報番号", "推定震度", "検出都道府県の数",
        "検出都道府県リスト", "メイン画像URL"};
    return names;
}

const std::vector<std::string>& QuakeInfoItemNames() {
    // Earthquake information carries two origin items, 地震発生時刻 and 地震発生日時, and holds no
    // account-forecast item.
    static const std::vector<std::string> names = {
        "ToolType",         "情報の種類",   "地震 ID",        "報番号",         "発表時刻",
        "地震発生時刻",     "地震発生日時", "震央地名",       "詳細震央地名",   "震央コード",
        "震源の緯度・経度", "震源の深さ",   "マグニチュード", "最大震度",       "地震の概要",
        "震度一覧",         "観測地域の数", "津波の情報",     "その他の付加文", "現在日時",
        "現在時間",         "震源地図URL",  "メイン画像URL",  "<半角空白>",     "<全角空白>",
        "<コンマ>",         "<改行>"};
    return names;
}

const std::vector<std::string>& TsunamiInfoItemNames() {
    // Unlike the earthquake information list, it holds no 報番号 item.
    static const std::vector<std::string> names = {
        "ToolType",       "津波情報の種類",   "地震 ID",        "発表時刻",
        "津波の地域",     "大津波警報の地域", "津波警報の地域", "津波注意報の地域",
        "津波予報の地域", "解除された地域",   "到達予想",       "警報・注意報の地域の数",
        "津波のコメント", "地震発生時刻",     "地震発生日時",   "震央地名",
        "マグニチュード", "地震の概要",       "現在日時",       "現在時間",
        "メイン画像URL",  "<半角空白>",       "<全角空白>",     "<コンマ>",
        "<改行>"};
    return names;
}

const std::vector<std::string>& QuakeInfoEditorItemNames() {
    // The field list less "ToolType" and the separators, with 現在日時, 現在時間 and 地震 ID moved to the
    // front; the other names keep the field list's order.
    static const std::vector<std::string> names = {
        "現在日時",    "現在時間",         "地震 ID",      "情報の種類",     "報番号",
        "発表時刻",    "地震発生時刻",     "地震発生日時", "震央地名",       "詳細震央地名",
        "震央コード",  "震源の緯度・経度", "震源の深さ",   "マグニチュード", "最大震度",
        "地震の概要",  "震度一覧",         "観測地域の数", "津波の情報",     "その他の付加文",
        "震源地図URL", "メイン画像URL"};
    return names;
}

const std::vector<std::string>& TsunamiInfoEditorItemNames() {
    // The tsunami field list less "ToolType" and the separators, with the two current-time items
    // and 地震 ID moved to the front.
    static const std::vector<std::string> names = {"現在日時",
                                                   "現在時間",
                                                   "地震 ID",
                                                   "津波情報の種類",
                                                   "発表時刻",
                                                   "津波の地域",
                                                   "大津波警報の地域",
                                                   "津波警報の地域",
                                                   "津波注意報の地域",
                                                   "津波予報の地域",
                                                   "解除された地域",
                                                   "到達予想",
                                                   "警報・注意報の地域の数",
                                                   "津波のコメント",
                                                   "地震発生時刻",
                                                   "地震発生日時",
                                                   "震央地名",
                                                   "マグニチュード",
                                                   "地震の概要",
                                                   "メイン画像URL"};
    return names;
}

const std::vector<std::string>& TsunamiObsItemNames() {
    // Here the current-time items stay near the end, and TsunamiObsEditorItemNames keeps that
    // order because it is derived from this list.
    static const std::vector<std::string> names = {
        "ToolType",     "津波情報の種類", "地震 ID",      "報番号",       "発表時刻",
        "発表中の津波警報等", "観測点の一覧", "最も高い津波", "観測点の数", "沿岸の推定",
        "満潮時刻と到達予想", "地震発生時刻", "地震発生日時", "震央地名", "マグニチュード",
        "地震の概要",   "現在日時",       "現在時間",     "メイン画像URL", "<半角空白>",
        "<全角空白>",   "<コンマ>",       "<改行>"};
    return names;
}

const std::vector<std::string>& LongPeriodItemNames() {
    static const std::vector<std::string> names = {
        "ToolType",       "情報の種類",   "地震 ID",      "報番号",
        "発表時刻",       "最大長周期地震動階級", "長周期地震動階級一覧", "観測地域の数",
        "地震発生時刻",   "地震発生日時", "震央地名",     "震央コード",
        "震源の緯度・経度", "震源の深さ", "マグニチュード", "最大震度",
        "地震の概要",     "現在日時",     "現在時間",     "震源地図URL",
        "メイン画像URL",  "<半角空白>",   "<全角空白>",   "<コンマ>",
        "<改行>"};
    return names;
}

const std::vector<std::string>& NankaiItemNames() {
    // There is no image item, so the Nankai editor list has nothing for DescriptionItemNames to
    // remove, and no description list is made from it.
    static const std::vector<std::string> names = {
        "ToolType", "情報の種類", "表題",     "キーワード", "地震 ID",    "報番号",
        "発表時刻", "見出し",     "次の情報", "現在日時",   "現在時間",   "<半角空白>",
        "<全角空白>", "<コンマ>", "<改行>"};
    return names;
}

namespace {

// What an editor offers of a list: its names in list order, less the
// record's kind and the separators (the page has buttons of its own for them).
std::vector<std::string> EditorNames(const std::vector<std::string>& listNames) {
    // Keeps list order and removes every occurrence of the five names, so a derived editor list
    // always matches its field list minus those entries.
    std::vector<std::string> names;
    for (const std::string& name : listNames)
        if (name != "ToolType" && name != HalfSpaceName && name != FullSpaceName &&
            name != CommaName && name != LineBreakName)
            names.push_back(name);
    return names;
}

} // namespace

const std::vector<std::string>& TsunamiObsEditorItemNames() {
    // Built on the first call from TsunamiObsItemNames, which is built then if it has not been
    // already.
    static const std::vector<std::string> names = EditorNames(TsunamiObsItemNames());
    return names;
}

const std::vector<std::string>& LongPeriodEditorItemNames() {
    static const std::vector<std::string> names = EditorNames(LongPeriodItemNames());
    return names;
}

const std::vector<std::string>& NankaiEditorItemNames() {
    static const std::vector<std::string> names = EditorNames(NankaiItemNames());
    return names;
}

std::vector<std::string> DescriptionItemNames(const std::vector<std::string>& editorNames) {
    std::vector<std::string> names;
    // The picture is one for every account: no account's own forecasts.
    for (const std::string& name : editorNames)
        if (name != ImageItemName && name != AccountForecastsItem)
            names.push_back(name);
    return names;
}

const std::vector<std::string>& EewDescriptionItemNames() {
    // Derived from the editor list, so it keeps the editor's order, not the field list's.
    static const std::vector<std::string> names = DescriptionItemNames(EewEditorItemNames());
    return names;
}

const std::vector<std::string>& KmmDescriptionItemNames() {
    static const std::vector<std::string> names = DescriptionItemNames(KmmEditorItemNames());
    return names;
}

const std::vector<std::string>& QuakeInfoDescriptionItemNames() {
    static const std::vector<std::string> names = DescriptionItemNames(QuakeInfoEditorItemNames());
    return names;
}

const std::vector<std::string>& TsunamiInfoDescriptionItemNames() {
    static const std::vector<std::string> names =
        DescriptionItemNames(TsunamiInfoEditorItemNames());
    return names;
}

const std::vector<std::string>& TsunamiObsDescriptionItemNames() {
    static const std::vector<std::string> names = DescriptionItemNames(TsunamiObsEditorItemNames());
    return names;
}

const std::vector<std::string>& LongPeriodDescriptionItemNames() {
    static const std::vector<std::string> names = DescriptionItemNames(LongPeriodEditorItemNames());
    return names;
}

} // namespace tobrel
