#include "feed/feed_setup.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "settings/ini_file.h"

namespace tobrel {

namespace {

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A decimal from least to most, as the feed reads it.
bool InRange(const std::string& text, double least, double most) {
    double value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+')
        ++first;
    const auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last && std::isfinite(value) && value >= least &&
           value <= most;
}

} // namespace

std::string FeedSourceKey(TFeedSettings::TSource source) {
    switch (source) {
    case TFeedSettings::fsDmdata:
        return "dmdata";
    case TFeedSettings::fsWolfx:
        return "wolfx";
    case TFeedSettings::fsNone:
        break;
    }
    return {};
}

TFeedSetup ReadFeedSetup(const TIniFile& ini) {
    TFeedSetup setup;
    const std::string source = Trim(ini.ReadString("Feed", "Source", ""));
    if (source == "dmdata")
        setup.Source = TFeedSettings::fsDmdata;
    else if (source == "wolfx")
        setup.Source = TFeedSettings::fsWolfx;
    setup.Latitude = Trim(ini.ReadString("Location", "Latitude", ""));
    setup.Longitude = Trim(ini.ReadString("Location", "Longitude", ""));
    int area = -1;
    if (ParseIniInteger(Trim(ini.ReadString("Location", "AreaCode", "")), area) && area >= 0 &&
        area < 1000)
        setup.AreaCode = area;
    return setup;
}

bool HasStoredApiKey(const TIniFile& ini) {
    return !Trim(ini.ReadString("DMData", "ApiKey", "")).empty();
}

std::string FeedSetupProblem(const TFeedSetup& setup, bool hasStoredKey) {
    const std::string latitude = Trim(setup.Latitude);
    const std::string longitude = Trim(setup.Longitude);
    if (!latitude.empty() && !InRange(latitude, -90, 90))
        return "緯度は -90 から 90 までの数で入れてください";
    if (!longitude.empty() && !InRange(longitude, -180, 180))
        return "経度は -180 から 180 までの数で入れてください";
    if (latitude.empty() != longitude.empty())
        return "緯度と経度は両方入れてください（予想震度と到達時刻の計算に使います）";
    if (setup.AreaCode >= 1000)
        return "地域を一覧から選んでください";
    if (setup.Source == TFeedSettings::fsDmdata && !hasStoredKey && Trim(setup.NewApiKey).empty())
        return "DM-D.S.S には API キーが必要です";
    if (setup.NewApiKey.find_first_of("\r\n") != std::string::npos)
        return "API キーは1行で入れてください";
    return {};
}

void StoreFeedSetup(TIniFile& ini, const TFeedSetup& setup) {
    const std::string problem = FeedSetupProblem(setup, HasStoredApiKey(ini));
    if (!problem.empty())
        throw std::invalid_argument(problem);
    ini.WriteString("Feed", "Source", FeedSourceKey(setup.Source));
    ini.WriteString("Location", "Latitude", Trim(setup.Latitude));
    ini.WriteString("Location", "Longitude", Trim(setup.Longitude));
    if (setup.AreaCode >= 0)
        ini.WriteInteger("Location", "AreaCode", setup.AreaCode);
    if (!Trim(setup.NewApiKey).empty())
        StoreApiKey(ini, Trim(setup.NewApiKey));
    ini.UpdateFile();
}

} // namespace tobrel
