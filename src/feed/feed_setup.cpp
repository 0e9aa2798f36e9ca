#include "feed/feed_setup.h"

#include <algorithm>
#include <stdexcept>

#include "settings/ini_file.h"

namespace tobrel {

namespace {

// A decimal from least to most, as the feed reads it.
bool InRange(const std::string& text, double least, double most) {
    return ParseSettingDecimal(text, least, most).has_value();
}

} // namespace

TFeedSetup ReadFeedSetup(const TIniFile& ini) {
    TFeedSetup setup;
    setup.Sources = ParseFeedSources(TrimSetting(ini.ReadString("Feed", "Sources", "")), nullptr);
    if (setup.Sources.empty()) {
        const auto source = FeedSourceFromKey(TrimSetting(ini.ReadString("Feed", "Source", "")));
        if (source != TFeedSettings::fsNone)
            setup.Sources.push_back(source);
    }
    setup.Latitude = TrimSetting(ini.ReadString("Location", "Latitude", ""));
    setup.Longitude = TrimSetting(ini.ReadString("Location", "Longitude", ""));
    int area = -1;
    if (ParseIniInteger(TrimSetting(ini.ReadString("Location", "AreaCode", "")), area) && area >= 0 &&
        area < 1000)
        setup.AreaCode = area;
    return setup;
}

bool HasStoredApiKey(const TIniFile& ini) {
    return !TrimSetting(ini.ReadString("DMData", "ApiKey", "")).empty();
}

std::string FeedSetupProblem(const TFeedSetup& setup, bool hasStoredKey) {
    const std::string latitude = TrimSetting(setup.Latitude);
    const std::string longitude = TrimSetting(setup.Longitude);
    if (!latitude.empty() && !InRange(latitude, -90, 90))
        return "緯度は -90 から 90 までの数で入れてください";
    if (!longitude.empty() && !InRange(longitude, -180, 180))
        return "経度は -180 から 180 までの数で入れてください";
    if (latitude.empty() != longitude.empty())
        return "緯度と経度は両方入れてください（予想震度と到達時刻の計算に使います）";
    if (setup.AreaCode >= 1000)
        return "地域を一覧から選んでください";
    const bool dmdata = std::find(setup.Sources.begin(), setup.Sources.end(),
                                  TFeedSettings::fsDmdata) != setup.Sources.end();
    if (dmdata && !hasStoredKey && TrimSetting(setup.NewApiKey).empty())
        return "DM-D.S.S には API キーが必要です";
    if (setup.NewApiKey.find_first_of("\r\n") != std::string::npos)
        return "API キーは1行で入れてください";
    return {};
}

void StoreFeedSetup(TIniFile& ini, const TFeedSetup& setup) {
    const std::string problem = FeedSetupProblem(setup, HasStoredApiKey(ini));
    if (!problem.empty())
        throw std::invalid_argument(problem);
    const std::string sources = FeedSourcesValue(setup.Sources);
    ini.WriteString("Feed", "Sources", sources);
    // An older feed reads Source alone: it gets the first road it can run.
    const auto older = std::find_if(setup.Sources.begin(), setup.Sources.end(), [](auto source) {
        return source == TFeedSettings::fsDmdata || source == TFeedSettings::fsWolfx;
    });
    if (older != setup.Sources.end())
        ini.WriteString("Feed", "Source", FeedSourceKey(*older));
    else
        ini.DeleteKey("Feed", "Source");
    ini.WriteString("Location", "Latitude", TrimSetting(setup.Latitude));
    ini.WriteString("Location", "Longitude", TrimSetting(setup.Longitude));
    if (setup.AreaCode >= 0)
        ini.WriteInteger("Location", "AreaCode", setup.AreaCode);
    if (!TrimSetting(setup.NewApiKey).empty())
        StoreApiKey(ini, TrimSetting(setup.NewApiKey));
    ini.UpdateFile();
}

} // namespace tobrel
