#pragma once

#include <optional>
#include <string>
#include <vector>

#include "jma/site_estimate.h"

namespace tobrel {

class TIniFile;

// Feed.ini: where the feed gets its reports from and where the user is.
struct TFeedSettings {
    // A road the reports come by.
    enum TSource { fsNone, fsDmdata, fsWolfx, fsP2pquake };
    // [Feed] Sources: the roads in order of preference, each once; without
    // the key, [Feed] Source alone. Empty: none chosen.
    std::vector<TSource> Sources;
    TSource Source = fsNone;   // the first of Sources; fsNone when there is none
    std::string CAFile;        // [Feed] CAFile: PEM; empty: the system store, for every road
    std::optional<TSite> Site; // [Location] Latitude, Longitude, Arv
    int AreaCode = 350;        // [Location] AreaCode, sent to Tobrel
    std::string ApiKey;        // [DMData] ApiKey, deciphered
    std::string ApiUrl = "https://api.dmdata.jp/v2/socket";   // [DMData] ApiUrl
    // [DMData] Endpoints: the WebSocket hosts, "host" or "host:port", one
    // socket each; the service's Tokyo and Osaka regions by default.
    std::vector<std::string> Endpoints{"ws-tokyo.api.dmdata.jp", "ws-osaka.api.dmdata.jp"};
    std::vector<std::string> Classifications{"eew.forecast", "telegram.earthquake"}; // [DMData] Classifications
    std::string WolfxUrl = "wss://ws-api.wolfx.jp/jma_eew";          // [Wolfx] Url
    std::string WolfxEqlistUrl = "wss://ws-api.wolfx.jp/jma_eqlist"; // [Wolfx] EqlistUrl
    std::string P2pquakeUrl = "wss://api.p2pquake.net/v2/ws";        // [P2PQuake] Url
    std::string P2pquakeHistoryUrl = "https://api.p2pquake.net/v2/history"; // [P2PQuake] HistoryUrl
    bool MapEnabled = true; // [Map] Enabled: 1 draws a picture of each report, 0 none
};

constexpr const char* FeedIniName = "Feed.ini";

// "dmdata", "wolfx", "p2pquake" as Feed.ini names a road; "" for fsNone.
std::string FeedSourceKey(TFeedSettings::TSource source);
// The road's name for people and the log: "DM-D.S.S", "Wolfx", "P2P地震情報".
std::string FeedSourceName(TFeedSettings::TSource source);
// The road a name in Feed.ini stands for; fsNone for anything else.
TFeedSettings::TSource FeedSourceFromKey(const std::string& key);
// The roads of a [Feed] Sources value, each once, in its order; a name that
// is no road adds one line to problems (when given).
std::vector<TFeedSettings::TSource> ParseFeedSources(const std::string& text,
                                                     std::vector<std::string>* problems);
// "dmdata,wolfx": the value of [Feed] Sources for these roads.
std::string FeedSourcesValue(const std::vector<TFeedSettings::TSource>& sources);
// True when text is a WebSocket host as [DMData] Endpoints takes one:
// "host" or "host:port", the host a name of letters, digits, "-" and "."
// or an IPv6 address in brackets, the port from 1 to 65535.
bool IsFeedEndpoint(const std::string& text);

// A value without the spaces and tabs around it.
std::string TrimSetting(const std::string& text);
// A decimal from least to most, with an optional "+", as Feed.ini holds one;
// nothing for anything else.
std::optional<double> ParseSettingDecimal(const std::string& text, double least, double most);

// Reads the settings; each value that cannot be used keeps its default and
// adds one line to problems. A default taken for a missing key the user
// should know of adds one line to notes, when given.
TFeedSettings ReadFeedSettings(const TIniFile& ini, std::vector<std::string>& problems,
                               std::vector<std::string>* notes = nullptr);

// Why the feed cannot start with these settings: no road, DM-D.S.S among
// them without a key, or a URL of one of them the feed refuses. Reason is
// for the log, Text in Japanese for the "受信" page; both empty when it can
// start.
struct TFeedBlocker {
    std::string Reason;
    std::string Text;
    bool Blocks() const { return !Reason.empty(); }
};
TFeedBlocker FeedSettingsBlocker(const TFeedSettings& settings);

// Stores the API key scrambled like AccessTokenSecret: not readable at a
// glance, but no secret from anyone who has the file (its mode 0600 is what
// keeps others out).
void StoreApiKey(TIniFile& ini, const std::string& apiKey);

} // namespace tobrel
