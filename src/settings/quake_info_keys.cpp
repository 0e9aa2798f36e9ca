#include "settings/quake_info_keys.h"

#include "bulletin/intensity_class.h"
#include "bulletin/item_names.h"
#include "common/log_files.h"
#include "settings/ini_file.h"
#include "settings/template_text.h"

namespace tobrel {

namespace {

constexpr const char* kContents = "Contents";

TTemplate ReadTemplate(const TIniFile& ini, const char* key, const char* required,
                       TTemplate defaults) {
    return ini.ValueExists(kContents, key)
               ? TemplateFromSettings(ini.ReadString(kContents, key, ""), required)
               : defaults;
}

bool Keep(const TIniFile& ini, const char* key, bool differs) {
    return differs || ini.ValueExists(kContents, key);
}

} // namespace

void ReadQuakeInfoKeys(const TIniFile& ini, TBulletinOptions& options) {
    const TBulletinOptions defaults;
    options.QuakeInfoEnabled = ini.ReadBool(kContents, "QuakeInfoEnabled", true);
    options.QuakeInfoTemplate =
        ReadTemplate(ini, "QuakeInfoBody", QuakeInfoKindItem, DefaultQuakeInfoTemplate());
    const std::string intensity = ini.ReadString(
        kContents, "QuakeInfoMinIntensity", IntensityClassText(defaults.QuakeInfoMinIntensity));
    if (const std::optional<int> rank = ReadIntensityClass(intensity)) {
        options.QuakeInfoMinIntensity = *rank;
    } else {
        options.QuakeInfoMinIntensity = defaults.QuakeInfoMinIntensity;
        WriteErrorLog("TOptionsForm.ReadIni", "[Contents] QuakeInfoMinIntensity=" + intensity +
                                                  " is not an intensity; 3 is used");
    }
    options.TsunamiInfoEnabled = ini.ReadBool(kContents, "TsunamiInfoEnabled", true);
    options.TsunamiInfoTemplate =
        ReadTemplate(ini, "TsunamiInfoBody", TsunamiInfoKindItem, DefaultTsunamiInfoTemplate());
    options.TsunamiForecastEnabled = ini.ReadBool(kContents, "TsunamiForecastEnabled", false);
    options.QuakeInfoDescriptionTemplate = ReadTemplate(ini, "QuakeInfoAltBody", nullptr,
                                                        DefaultQuakeInfoDescriptionTemplate());
    options.TsunamiInfoDescriptionTemplate = ReadTemplate(
        ini, "TsunamiInfoAltBody", nullptr, DefaultTsunamiInfoDescriptionTemplate());
}

void WriteQuakeInfoKeys(TIniFile& ini, const TBulletinOptions& options) {
    const TBulletinOptions defaults;
    if (Keep(ini, "QuakeInfoEnabled", options.QuakeInfoEnabled != defaults.QuakeInfoEnabled))
        ini.WriteBool(kContents, "QuakeInfoEnabled", options.QuakeInfoEnabled);
    if (Keep(ini, "QuakeInfoBody", options.QuakeInfoTemplate != defaults.QuakeInfoTemplate))
        ini.WriteString(kContents, "QuakeInfoBody", TemplateToSettings(options.QuakeInfoTemplate));
    if (Keep(ini, "QuakeInfoMinIntensity",
             options.QuakeInfoMinIntensity != defaults.QuakeInfoMinIntensity))
        ini.WriteString(kContents, "QuakeInfoMinIntensity",
                        IntensityClassText(options.QuakeInfoMinIntensity));
    if (Keep(ini, "TsunamiInfoEnabled", options.TsunamiInfoEnabled != defaults.TsunamiInfoEnabled))
        ini.WriteBool(kContents, "TsunamiInfoEnabled", options.TsunamiInfoEnabled);
    if (Keep(ini, "TsunamiInfoBody", options.TsunamiInfoTemplate != defaults.TsunamiInfoTemplate))
        ini.WriteString(kContents, "TsunamiInfoBody",
                        TemplateToSettings(options.TsunamiInfoTemplate));
    if (Keep(ini, "TsunamiForecastEnabled",
             options.TsunamiForecastEnabled != defaults.TsunamiForecastEnabled))
        ini.WriteBool(kContents, "TsunamiForecastEnabled", options.TsunamiForecastEnabled);
    if (Keep(ini, "QuakeInfoAltBody",
             options.QuakeInfoDescriptionTemplate != defaults.QuakeInfoDescriptionTemplate))
        ini.WriteString(kContents, "QuakeInfoAltBody",
                        TemplateToSettings(options.QuakeInfoDescriptionTemplate));
    if (Keep(ini, "TsunamiInfoAltBody",
             options.TsunamiInfoDescriptionTemplate != defaults.TsunamiInfoDescriptionTemplate))
        ini.WriteString(kContents, "TsunamiInfoAltBody",
                        TemplateToSettings(options.TsunamiInfoDescriptionTemplate));
}

} // namespace tobrel
