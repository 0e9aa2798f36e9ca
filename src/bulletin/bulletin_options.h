#pragma once

#include <string>
#include <vector>

namespace tobrel {

// A tweet template: item names, literal texts in square brackets and separator
// names, in order.
using TTemplate = std::vector<std::string>;

// The built-in templates used when the settings hold none: of the post's
// text, and of its picture's description (画像の説明).
TTemplate DefaultEewTemplate();
TTemplate DefaultKmmTemplate();
TTemplate DefaultQuakeInfoTemplate();
TTemplate DefaultTsunamiInfoTemplate();
TTemplate DefaultEewDescriptionTemplate();
TTemplate DefaultKmmDescriptionTemplate();
TTemplate DefaultQuakeInfoDescriptionTemplate();
TTemplate DefaultTsunamiInfoDescriptionTemplate();
TTemplate DefaultTsunamiObsTemplate();
TTemplate DefaultLongPeriodTemplate();
TTemplate DefaultNankaiTemplate();
TTemplate DefaultTsunamiObsDescriptionTemplate();
TTemplate DefaultLongPeriodDescriptionTemplate();

// The map link used when the settings hold none; every "LatLon" in it is the
// place of the coordinates.
extern const char* const DefaultGoogleMapsURL;

// The bulletin switches and templates of the options window that are not send
// conditions. The settings fill it at start, the pages show and change it, the
// composer reads it for every record. The starting values are those of a first
// start without settings.
struct TBulletinOptions {
    bool CheckBox1 = false; // "強震モニタ監視による地震検出をTweetする"
    bool CheckBox4 = false; // "ログのみに出力": strong-motion tweets go to the log page only
    bool CheckBox5 = true;  // "緊急地震速報をTweetする"
    bool CheckBox7 = false; // Temp.log trace of the send-condition data (not saved)
    TTemplate EewTemplate = DefaultEewTemplate(); // ListBox2
    TTemplate KmmTemplate = DefaultKmmTemplate(); // ListBox4
    // The descriptions of the pictures, on the same pages ("画像の説明").
    TTemplate EewDescriptionTemplate = DefaultEewDescriptionTemplate();
    TTemplate KmmDescriptionTemplate = DefaultKmmDescriptionTemplate();
    std::string GoogleMapsURL = DefaultGoogleMapsURL;

    // The "地震情報" page: earthquake information (record type 6) and tsunami
    // information (type 7), each with its switch, template and send rules.
    bool QuakeInfoEnabled = true;        // "地震情報を投稿する"
    int QuakeInfoMinIntensity = 3;       // post from this maximum intensity up (rank, 1 to 9)
    bool TsunamiInfoEnabled = true;      // "津波情報を投稿する"
    bool TsunamiForecastEnabled = false; // "津波予報も投稿する": forecasts without warnings
    TTemplate QuakeInfoTemplate = DefaultQuakeInfoTemplate();
    TTemplate TsunamiInfoTemplate = DefaultTsunamiInfoTemplate();
    TTemplate QuakeInfoDescriptionTemplate = DefaultQuakeInfoDescriptionTemplate();
    TTemplate TsunamiInfoDescriptionTemplate = DefaultTsunamiInfoDescriptionTemplate();

    // Tsunami observations (record type 71), long-period ground motion (61)
    // and the Nankai Trough (8), on tabs of the same page. The Nankai Trough
    // information is always posted: it is rare, and people must read it.
    bool TsunamiObsEnabled = true; // "津波の観測を投稿する"
    // Observations go out when a station's highest wave (or the coast's
    // estimate) reaches this height, in tenths of a metre, or JMA marks it 重要.
    int TsunamiObsMinTenths = 10;
    bool TideTimesEnabled = false;  // "各地の満潮時刻・津波到達予想時刻に関する情報も投稿する"
    bool LongPeriodEnabled = true;  // "長周期地震動を投稿する"
    int LongPeriodMinClass = 3;     // post from this largest class up (1 to 4)
    TTemplate TsunamiObsTemplate = DefaultTsunamiObsTemplate();
    TTemplate LongPeriodTemplate = DefaultLongPeriodTemplate();
    TTemplate NankaiTemplate = DefaultNankaiTemplate();
    TTemplate TsunamiObsDescriptionTemplate = DefaultTsunamiObsDescriptionTemplate();
    TTemplate LongPeriodDescriptionTemplate = DefaultLongPeriodDescriptionTemplate();
    // The user's area code as last sent by the sibling; kept in memory only.
    int CurrentAreaCode = 350;
};

} // namespace tobrel
