#include "bulletin/bulletin_options.h"

namespace tobrel {

const char* const DefaultGoogleMapsURL = "https://maps.google.com/maps?t=k&ll=36.0,136.0&q=LatLon&z=5";

TTemplate DefaultEewTemplate() {
    return {"[[緊急地震速報]]", "現在時間", "[現在]", "<改行>",
            "報番号", "最終報", "<全角空白>", "警報地域の数", "<改行>",
            "[発生：]", "地震発生時刻", "<改行>",
            "[震源：]", "震央地名", "<全角空白>", "震源の緯度・経度", "<全角空白>", "震源の深さ",
            "<改行>",
            "[規模：]", "[M]", "マグニチュード", "<全角空白>", "[最大]", "最大震度", "<改行>",
            "[予想：]", "現在地の予想震度", "<全角空白>", "S波の猶予時間", "<全角空白>",
            "現在地の警報", "メイン画像URL"};
}

TTemplate DefaultKmmTemplate() {
    return {"[[強震モニタ監視]]", "現在時間", "[現在]", "<改行>",
            "報番号", "<全角空白>", "[検出：]", "検出時刻", "<改行>",
            "[推定震度：]", "推定震度", "<改行>",
            "検出都道府県の数", "[都道府県で検出]", "<改行>",
            "検出都道府県リスト", "メイン画像URL"};
}

TTemplate DefaultQuakeInfoTemplate() {
    return {"[【]", "情報の種類", "[】]", "報番号", "<改行>",
            "地震の概要", "<改行>",
            "震度一覧", "<改行>",
            "津波の情報", "メイン画像URL"};
}

TTemplate DefaultTsunamiInfoTemplate() {
    return {"[【]", "津波情報の種類", "[】]", "発表時刻", "[発表]", "<改行>",
            "地震の概要", "<改行>",
            "津波の地域", "メイン画像URL"};
}

// 緊急地震速報 第7報(終)の地図。震源 福島県沖、M5.1、深さ 60km、最大震度 3。
// 3地域に警報。現在地の予想震度 1.8、S波 到達。
TTemplate DefaultEewDescriptionTemplate() {
    return {"[緊急地震速報 ]", "報番号", "最終報", "[の地図。震源 ]", "震央地名",
            "[、M]", "マグニチュード", "[、深さ ]", "震源の深さ", "[、最大震度 ]", "最大震度",
            "[。]", "警報地域の数", "[。現在地の予想震度 ]", "現在地の予想震度",
            "[、S波 ]", "S波の猶予時間", "[。]"};
}

// 強震モニタの検出 第1報の地図。検出 21:05:48、推定震度 2.5。7都道府県で検出：
// 宮城県 325gal,岩手県 154gal,…
TTemplate DefaultKmmDescriptionTemplate() {
    return {"[強震モニタの検出 ]", "報番号", "[の地図。検出 ]", "検出時刻", "[、推定震度 ]",
            "推定震度", "[。]", "検出都道府県の数", "[都道府県で検出：]", "検出都道府県リスト"};
}

// 【震源・震度に関する情報】第1報の地図。1日16時10分頃 石川県能登地方 深さ10km M7.6
// 最大震度7。津波警報等（…）を発表中です。 and, on the next line, the intensities by area.
TTemplate DefaultQuakeInfoDescriptionTemplate() {
    return {"[【]", "情報の種類", "[】]", "報番号", "[の地図。]", "地震の概要", "[。]",
            "津波の情報", "<改行>", "震度一覧"};
}

// 【津波注意報】16:22:00発表の地図。1日16時10分頃 石川県能登地方 M7.6。 and, on the
// next line, the areas by grade.
TTemplate DefaultTsunamiInfoDescriptionTemplate() {
    return {"[【]", "津波情報の種類", "[】]", "発表時刻", "[発表の地図。]", "地震の概要", "[。]",
            "<改行>", "津波の地域"};
}

} // namespace tobrel
