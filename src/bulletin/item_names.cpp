#include "bulletin/item_names.h"

namespace tobrel {

const std::vector<std::string>& EewItemNames() {
    static const std::vector<std::string> names = {
        "ToolType", "地震 ID", "報番号", "最終報", "発表時刻", "受信時刻", "地震発生時刻",
        "震央地名", "震央コード", "震源の緯度・経度", "マグニチュード", "震源の深さ",
        "現在地の予想震度", "最大震度", "P波の猶予時間", "S波の猶予時間", "精度",
        "現在地の警報", "計算結果", "現在日時", "現在時間", "震源地図URL", "メイン画像URL",
        "<半角空白>", "<全角空白>", "<コンマ>", "<改行>", "警報地域の数", "EEW確度"};
    return names;
}

const std::vector<std::string>& KmmItemNames() {
    static const std::vector<std::string> names = {
        "ToolType", "現在日時", "現在時間", "検出時刻", "報番号", "推定震度",
        "検出都道府県の数", "検出都道府県リスト", "メイン画像URL",
        "<半角空白>", "<全角空白>", "<コンマ>", "<改行>"};
    return names;
}

const std::vector<std::string>& EewEditorItemNames() {
    static const std::vector<std::string> names = {
        "現在日時", "現在時間", "地震 ID", "報番号", "最終報", "発表時刻", "受信時刻",
        "地震発生時刻", "震央地名", "震央コード", "震源の緯度・経度", "マグニチュード",
        "震源の深さ", "現在地の予想震度", "最大震度", "P波の猶予時間", "S波の猶予時間", "精度",
        "EEW確度", "現在地の警報", "警報地域の数", "計算結果", "震源地図URL", "メイン画像URL"};
    return names;
}

const std::vector<std::string>& KmmEditorItemNames() {
    static const std::vector<std::string> names = {
        "現在日時", "現在時間", "検出時刻", "報番号", "推定震度", "検出都道府県の数",
        "検出都道府県リスト", "メイン画像URL"};
    return names;
}

} // namespace tobrel
