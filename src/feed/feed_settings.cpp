#include "feed/feed_settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "feed/dmdata_ticket.h"
#include "settings/ini_file.h"
#include "settings/service_settings.h"

namespace tobrel {

std::string TrimSetting(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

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

namespace {

std::string Trim(const std::string& text) {
    return TrimSetting(text);
}

std::optional<double> ReadDecimal(const TIniFile& ini, const char* section, const char* key,
                                  double least, double most, std::vector<std::string>& problems) {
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

TFeedSettings ReadFeedSettings(const TIniFile& ini, std::vector<std::string>& problems,
                               std::vector<std::string>* notes) {
    TFeedSettings settings;
    const std::string source = Trim(ini.ReadString("Feed", "Source", ""));
    if (source == "dmdata")
        settings.Source = TFeedSettings::fsDmdata;
    else if (source == "wolfx")
        settings.Source = TFeedSettings::fsWolfx;
    else if (!source.empty())
        problems.push_back("[Feed] Source=" + source + " is neither dmdata nor wolfx");
    settings.CAFile = Trim(ini.ReadString("Feed", "CAFile", ""));

    const auto latitude = ReadDecimal(ini, "Location", "Latitude", -90, 90, problems);
    const auto longitude = ReadDecimal(ini, "Location", "Longitude", -180, 180, problems);
    const auto arv = ReadDecimal(ini, "Location", "Arv", 0.01, 100, problems);
    if (latitude && longitude)
        settings.Site = TSite{*latitude, *longitude, arv.value_or(1.0)};
    else if (latitude || longitude)
        problems.push_back("[Location] needs both Latitude and Longitude for the estimates");
    const std::string areaText = Trim(ini.ReadString("Location", "AreaCode", ""));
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
    if (!stored.empty())
        settings.ApiKey = DecipherSecret(stored);
    const std::string apiUrl = Trim(ini.ReadString("DMData", "ApiUrl", ""));
    if (!apiUrl.empty())
        settings.ApiUrl = apiUrl;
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
    const std::string map = Trim(ini.ReadString("Map", "Enabled", ""));
    if (map == "0" || map == "1")
        settings.MapEnabled = map == "1";
    else if (!map.empty())
        problems.push_back("[Map] Enabled=" + map + " is neither 0 nor 1: the pictures stay on");
    return settings;
}

TFeedBlocker FeedSettingsBlocker(const TFeedSettings& settings) {
    if (settings.Source == TFeedSettings::fsNone)
        return {"no source: set [Feed] Source to dmdata or wolfx",
                "受信元が選ばれていません（[Feed] Source）"};
    const bool dmdata = settings.Source == TFeedSettings::fsDmdata;
    if (dmdata && settings.ApiKey.empty())
        return {"no API key: store one with --store-api-key", "DM-D.S.S の API キーがありません"};
    const std::string key = dmdata ? "[DMData] ApiUrl" : "[Wolfx] Url";
    std::string reason;
    if (!IsAllowedFeedUrl(dmdata ? settings.ApiUrl : settings.WolfxUrl, reason))
        return {key + " refused: " + reason, key + " を使えません: " + reason};
    return {};
}

void StoreApiKey(TIniFile& ini, const std::string& apiKey) {
    ini.WriteString("DMData", "ApiKey", EncipherSecret(apiKey));
}

} // namespace tobrel
