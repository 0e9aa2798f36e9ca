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

} // namespace tobrel
