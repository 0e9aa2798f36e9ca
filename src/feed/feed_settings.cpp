/*
 * Reads the feed's ini settings into TFeedSettings and checks them. ReadFeedSettings trims each
 * key and keeps the default when a key is empty. For each bad value it pushes a problem line and
 * still returns settings that can be used. FeedSettingsBlocker then decides whether the feed can
 * start at all. The helpers turn sources into keys, names and comma lists and back, and test
 * endpoints as host or host:port. StoreApiKey writes the API key enciphered, and ReadFeedSettings
 * deciphers it.
 */
#include "feed/feed_settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>
#include <string_view>
#include <utility>

#include "feed/dmdata_ticket.h"
#include "settings/ini_file.h"
#include "settings/service_settings.h"

namespace tobrel {

// Strips spaces and tabs at both ends only; text of only blanks gives empty. Example: " \tab c "
// gives "ab c".
std::string TrimSetting(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The whole text must be one decimal from least to most. from_chars takes no leading plus, so one
// is skipped first. Trailing characters, an infinity or NaN, and values out of range all give
// nullopt. Example: "+2.5" from 0 to 100 gives 2.5, "2.5km" gives nullopt.
std::optional<double> ParseSettingDecimal(const std::string& text, double least, double most) {
    double value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+')
        ++first;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last || !std::isfinite(value) || value < least ||
        value > most)
        return std::nullopt;
    return value;
}

// fsNone gives an empty key, which FeedSourcesValue leaves out.
std::string FeedSourceKey(TFeedSettings::TSource source) {
    switch (source) {
    case TFeedSettings::fsDmdata:
        return "dmdata";
    case TFeedSettings::fsWolfx:
        return "wolfx";
    case TFeedSettings::fsP2pquake:
        return "p2pquake";
    case TFeedSettings::fsNone:
        break;
    }
    return {};
}

std::string FeedSourceName(TFeedSettings::TSource source) {
    switch (source) {
    case TFeedSettings::fsDmdata:
        return "DM-D.S.S";
    case TFeedSettings::fsWolfx:
        return "Wolfx";
    case TFeedSettings::fsP2pquake:
        return "P2P地震情報";
    case TFeedSettings::fsNone:
        break;
    }
    return "(none)";
}

// An exact, case-sensitive match against the three keys; anything else, empty text included, is
// fsNone.
TFeedSettings::TSource FeedSourceFromKey(const std::string& key) {
    for (const auto source :
         {TFeedSettings::fsDmdata, TFeedSettings::fsWolfx, TFeedSettings::fsP2pquake})
        if (key == FeedSourceKey(source))
            return source;
    return TFeedSettings::fsNone;
}

namespace {

std::string Trim(const std::string& text) {
    return TrimSetting(text);
}

// The items of a comma list, without the spaces and tabs around them; empty
// items are left out.
std::vector<std::string> CommaItems(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    // Runs once past the last comma so the final item is read: a missing comma counts as the
    // text's end, and start then passes it. Example: "a, ,b," gives a and b.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        std::string item = Trim(text.substr(start, comma - start));
        if (!item.empty())
            items.push_back(std::move(item));
        start = comma + 1;
    }
    return items;
}

// An endpoint as a problem line shows it: without what stands before "@".
std::string EndpointForLog(const std::string& text) {
    // Keeps only what follows the last "@" after UrlWithoutCredentials, then cuts to 80 bytes so a
    // problem line stays short.
    std::string shown = UrlWithoutCredentials(text);
    if (const auto at = shown.rfind('@'); at != std::string::npos)
        shown = "…@" + shown.substr(at + 1);
    return shown.substr(0, 80);
}

bool IsHostName(std::string_view host) {
    // Only letters, digits, hyphens and dots, at most 253 bytes, not starting with a dot or
    // hyphen; single labels are not checked.
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-')
        return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '.';
    });
}

bool IsPort(std::string_view text) {
    int port = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    // from_chars fails on empty text, so front() is reached only when there is at least one digit.
    // Example: "443" passes; "0443", "-1" and "70000" fail.
    return ec == std::errc() && end == text.data() + text.size() && port >= 1 && port <= 65535 &&
           text.front() != '0';
}

std::optional<double> ReadDecimal(const TIniFile& ini, const char* section, const char* key,
                                  double least, double most, std::vector<std::string>& problems) {
    // A missing or blank key is no problem, and the caller keeps its default; a bad value adds one
    // line naming the key and its range.
    const std::string text = Trim(ini.ReadString(section, key, ""));
    if (text.empty())
        return std::nullopt;
    const std::optional<double> value = ParseSettingDecimal(text, least, most);
    if (!value) {
        std::ostringstream line;
        line << "[" << section << "] " << key << "=" << text << " is not a number from " << least
             << " to " << most;
        problems.push_back(line.str());
        return std::nullopt;
    }
    return value;
}

} // namespace

std::vector<TFeedSettings::TSource> ParseFeedSources(const std::string& text,
                                                     std::vector<std::string>* problems) {
    std::vector<TFeedSettings::TSource> sources;
    // Unknown names are reported, cut to 40 bytes, and a repeated name is kept once, in first
    // order. Example: "wolfx, foo, wolfx, dmdata" gives wolfx then dmdata, with one problem.
    for (const std::string& name : CommaItems(text)) {
        const TFeedSettings::TSource source = FeedSourceFromKey(name);
        if (source == TFeedSettings::fsNone) {
            if (problems != nullptr)
                problems->push_back("[Feed] Sources: " + name.substr(0, 40) +
                                    " is none of dmdata, wolfx and p2pquake");
        } else if (std::find(sources.begin(), sources.end(), source) == sources.end()) {
            sources.push_back(source);
        }
    }
    return sources;
}

// Joined with bare commas, so ParseFeedSources reads the value back as the same list.
std::string FeedSourcesValue(const std::vector<TFeedSettings::TSource>& sources) {
    std::string value;
    for (const TFeedSettings::TSource source : sources) {
        const std::string key = FeedSourceKey(source);
        if (!key.empty())
            value += (value.empty() ? "" : ",") + key;
    }
    return value;
}

bool IsFeedEndpoint(const std::string& text) {
    std::string_view rest(text);
    // A bracketed address needs at least two characters between the brackets, all hex digits,
    // colons or dots; a port after it is optional.
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string_view::npos || close < 3)
            return false;
        const std::string_view address = rest.substr(1, close - 1);
        if (address.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos)
            return false;
        rest.remove_prefix(close + 1);
        return rest.empty() || (rest.front() == ':' && IsPort(rest.substr(1)));
    }
    // Without brackets the first colon splits host from port, so an unbracketed IPv6 address fails
    // IsPort.
    const auto colon = rest.find(':');
    if (colon == std::string_view::npos)
        return IsHostName(rest);
    return IsHostName(rest.substr(0, colon)) && IsPort(rest.substr(colon + 1));
}

TFeedSettings ReadFeedSettings(const TIniFile& ini, std::vector<std::string>& problems,
                               std::vector<std::string>* notes) {
    TFeedSettings settings;
    // [Feed] Sources wins when it names any road; only when it names none is the single [Feed]
    // Source read.
    const std::string sources = Trim(ini.ReadString("Feed", "Sources", ""));
    if (!sources.empty()) {
        settings.Sources = ParseFeedSources(sources, &problems);
        if (settings.Sources.empty())
            problems.push_back("[Feed] Sources=" + sources.substr(0, 80) +
                               " names no road: [Feed] Source is used");
    }
    if (settings.Sources.empty()) {
        const std::string source = Trim(ini.ReadString("Feed", "Source", ""));
        const TFeedSettings::TSource road = FeedSourceFromKey(source);
        if (road != TFeedSettings::fsNone)
            settings.Sources.push_back(road);
        else if (!source.empty())
            problems.push_back("[Feed] Source=" + source +
                               " is none of dmdata, wolfx and p2pquake");
    }
    // Source mirrors the first road, or fsNone when there is none.
    settings.Source = settings.Sources.empty() ? TFeedSettings::fsNone : settings.Sources.front();
    settings.CAFile = Trim(ini.ReadString("Feed", "CAFile", ""));

    const auto latitude = ReadDecimal(ini, "Location", "Latitude", -90, 90, problems);
    const auto longitude = ReadDecimal(ini, "Location", "Longitude", -180, 180, problems);
    const auto arv = ReadDecimal(ini, "Location", "Arv", 0.01, 100, problems);
    // A site needs both coordinates; Arv falls back to 1.0 when it is missing or refused.
    if (latitude && longitude)
        settings.Site = TSite{*latitude, *longitude, arv.value_or(1.0)};
    else if (latitude || longitude)
        problems.push_back("[Location] needs both Latitude and Longitude for the estimates");
    const std::string areaText = Trim(ini.ReadString("Location", "AreaCode", ""));
    // The note shows the AreaCode that TFeedSettings holds before any is read.
    if (areaText.empty() && notes != nullptr)
        notes->push_back("no [Location] AreaCode: Tobrel is sent the default " +
                         std::to_string(settings.AreaCode));
    if (!areaText.empty()) {
        int area = 0;
        if (ParseIniInteger(areaText, area) && area >= 0 && area < 1000)
            settings.AreaCode = area;
        else
            problems.push_back("[Location] AreaCode=" + areaText + " is not a code from 0 to 999");
    }

    const std::string stored = Trim(ini.ReadString("DMData", "ApiKey", ""));
    // The stored value is deciphered here; StoreApiKey writes the enciphered form.
    if (!stored.empty())
        settings.ApiKey = DecipherSecret(stored);
    const std::string apiUrl = Trim(ini.ReadString("DMData", "ApiUrl", ""));
    if (!apiUrl.empty())
        settings.ApiUrl = apiUrl;
    const std::string endpoints = Trim(ini.ReadString("DMData", "Endpoints", ""));
    if (!endpoints.empty()) {
        std::vector<std::string> hosts;
        // Bad endpoints are reported and skipped while the good ones are kept in order without
        // repeats. Only when none is good do the defaults stay.
        for (const std::string& host : CommaItems(endpoints)) {
            if (!IsFeedEndpoint(host))
                problems.push_back("[DMData] Endpoints: " + EndpointForLog(host) +
                                   " is not a host or host:port");
            else if (std::find(hosts.begin(), hosts.end(), host) == hosts.end())
                hosts.push_back(host);
        }
        if (!hosts.empty())
            settings.Endpoints = std::move(hosts);
        else
            problems.push_back("[DMData] Endpoints names no host: the service's own are used");
    }
    // Split on commas, spaces and tabs; the added comma flushes the last name, and repeated names
    // are kept.
    const std::string classes = ini.ReadString("DMData", "Classifications", "");
    std::vector<std::string> list;
    std::string current;
    for (char c : classes + ",") {
        if (c == ',' || c == ' ' || c == '\t') {
            if (!current.empty())
                list.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // An empty list keeps the default classifications and skips the eew.forecast check.
    if (!list.empty()) {
        settings.Classifications = list;
        // The early warnings with areas and intensities (VXSE45) come with
        // the forecasts only.
        if (std::find(list.begin(), list.end(), "eew.forecast") == list.end())
            problems.push_back("[DMData] Classifications=" + Trim(classes) +
                               " cannot carry VXSE45: add eew.forecast");
    }
    const std::string wolfxUrl = Trim(ini.ReadString("Wolfx", "Url", ""));
    if (!wolfxUrl.empty())
        settings.WolfxUrl = wolfxUrl;
    const std::string eqlistUrl = Trim(ini.ReadString("Wolfx", "EqlistUrl", ""));
    if (!eqlistUrl.empty())
        settings.WolfxEqlistUrl = eqlistUrl;
    const std::string p2pquakeUrl = Trim(ini.ReadString("P2PQuake", "Url", ""));
    if (!p2pquakeUrl.empty())
        settings.P2pquakeUrl = p2pquakeUrl;
    const std::string historyUrl = Trim(ini.ReadString("P2PQuake", "HistoryUrl", ""));
    if (!historyUrl.empty())
        settings.P2pquakeHistoryUrl = historyUrl;
    const std::string map = Trim(ini.ReadString("Map", "Enabled", ""));
    // Only exactly 0 or 1 is taken; anything else leaves MapEnabled as it was and is reported.
    if (map == "0" || map == "1")
        settings.MapEnabled = map == "1";
    else if (!map.empty())
        problems.push_back("[Map] Enabled=" + map + " is neither 0 nor 1: the pictures stay on");
    return settings;
}

// Gives the first reason the feed cannot start, as a log text and a Japanese text, or an empty
// blocker when every road can start.
TFeedBlocker FeedSettingsBlocker(const TFeedSettings& settings) {
    std::vector<TFeedSettings::TSource> sources = settings.Sources;
    if (sources.empty() && settings.Source != TFeedSettings::fsNone)
        sources.push_back(settings.Source); // set by hand, as older callers do
    if (sources.empty())
        return {"no source: set [Feed] Sources to dmdata, wolfx or p2pquake",
                "受信元が選ばれていません（[Feed] Sources）"};
    // Each road named must be able to start: a road left out quietly would
    // look to the user like one that works.
    for (const TFeedSettings::TSource source : sources) {
        if (source == TFeedSettings::fsDmdata && settings.ApiKey.empty())
            return {"no API key: store one with --store-api-key",
                    "DM-D.S.S の API キーがありません"};
        // Each road's URLs as label and pointer pairs, checked in order by IsAllowedFeedUrl; the
        // first one refused blocks.
        std::vector<std::pair<const char*, const std::string*>> urls;
        if (source == TFeedSettings::fsDmdata)
            urls = {{"[DMData] ApiUrl", &settings.ApiUrl}};
        else if (source == TFeedSettings::fsWolfx)
            urls = {{"[Wolfx] Url", &settings.WolfxUrl}};
        else if (source == TFeedSettings::fsP2pquake)
            urls = {{"[P2PQuake] Url", &settings.P2pquakeUrl},
                    {"[P2PQuake] HistoryUrl", &settings.P2pquakeHistoryUrl}};
        for (const auto& [key, url] : urls) {
            std::string reason;
            if (!IsAllowedFeedUrl(*url, reason))
                return {std::string(key) + " refused: " + reason,
                        std::string(key) + " を使えません: " + reason};
        }
    }
    return {};
}

// ReadFeedSettings deciphers what is written here when it reads [DMData] ApiKey back.
void StoreApiKey(TIniFile& ini, const std::string& apiKey) {
    ini.WriteString("DMData", "ApiKey", EncipherSecret(apiKey));
}

} // namespace tobrel
