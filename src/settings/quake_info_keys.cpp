/*
 * Reads and writes the [Contents] keys of the quake, tsunami, tsunami-observation, long-period and
 * Nankai bulletins in TBulletinOptions. Reading applies each key at once: an absent key takes its
 * default, and an intensity, height or class out of range takes the default with one log line. The
 * public functions handle the first group and then call ReadLaterKeys or WriteLaterKeys for the
 * rest. Writing goes through Keep, so a key is written only when its value differs from a
 * default-constructed TBulletinOptions or the file already has it. Heights are whole tenths of a
 * metre in the options and metre text in the file.
 */
#include "settings/quake_info_keys.h"

#include <cmath>

#include "bulletin/intensity_class.h"
#include "bulletin/item_names.h"
#include "bulletin/number_text.h"
#include "common/log_files.h"
#include "settings/ini_file.h"
#include "settings/template_text.h"

namespace tobrel {

namespace {

constexpr const char* kContents = "Contents";

// Only a present key is parsed, with required naming the item the template must hold (nullptr for
// description templates); an absent key returns defaults unchanged.
TTemplate ReadTemplate(const TIniFile& ini, const char* key, const char* required,
                       TTemplate defaults) {
    return ini.ValueExists(kContents, key)
               ? TemplateFromSettings(ini.ReadString(kContents, key, ""), required)
               : defaults;
}

// True when the value differs from its default or the file already has the key; a default value in
// a file without the key is left out.
bool Keep(const TIniFile& ini, const char* key, bool differs) {
    return differs || ini.ValueExists(kContents, key);
}

// Metres as the settings write them: "1", "0.5".
std::string MetresText(int tenths) {
    // Traced: 10 gives "1", 5 gives "0.5" and 123 gives "12.3". A whole number of metres has no
    // decimal point.
    return std::to_string(tenths / 10) + (tenths % 10 != 0 ? "." + std::to_string(tenths % 10) : "");
}

// A height from 0 to 99.9 m, to a tenth; the default, with one error-log
// line, for anything else.
int ReadTenths(const TIniFile& ini, const char* key, int defaultTenths) {
    // The default is passed to ReadString as metre text, so a missing key parses to the default
    // without a log line.
    const std::string text = ini.ReadString(kContents, key, MetresText(defaultTenths));
    double metres = 0;
    if (TryStrToFloat(text, metres) && metres >= 0 && metres < 100)
        return static_cast<int>(std::lround(metres * 10));
    WriteErrorLog("TOptionsForm.ReadIni", std::string("[Contents] ") + key + "=" + text +
                                              " is not a height in metres; " +
                                              MetresText(defaultTenths) + " is used");
    return defaultTenths;
}

// A long-period class from 1 to 4; the default, with one error-log line,
// for anything else.
int ReadClass(const TIniFile& ini, const char* key, int defaultClass) {
    const std::string text = ini.ReadString(kContents, key, std::to_string(defaultClass));
    // Exactly one character from 1 to 4: "2" gives 2, while "02" and "5" are refused.
    if (text.size() == 1 && text[0] >= '1' && text[0] <= '4')
        return text[0] - '0';
    WriteErrorLog("TOptionsForm.ReadIni", std::string("[Contents] ") + key + "=" + text +
                                              " is not a class from 1 to 4; " +
                                              std::to_string(defaultClass) + " is used");
    return defaultClass;
}

void ReadLaterKeys(const TIniFile& ini, TBulletinOptions& options) {
    // The height and class defaults come from a default-constructed TBulletinOptions, the same
    // values WriteLaterKeys compares against.
    const TBulletinOptions defaults;
    options.TsunamiObsEnabled = ini.ReadBool(kContents, "TsunamiObsEnabled", true);
    // The Body templates must hold the kind item given (TsunamiInfoKindItem or QuakeInfoKindItem);
    // the AltBody ones require none.
    options.TsunamiObsTemplate =
        ReadTemplate(ini, "TsunamiObsBody", TsunamiInfoKindItem, DefaultTsunamiObsTemplate());
    options.TsunamiObsDescriptionTemplate = ReadTemplate(ini, "TsunamiObsAltBody", nullptr,
                                                         DefaultTsunamiObsDescriptionTemplate());
    options.TsunamiObsMinTenths =
        ReadTenths(ini, "TsunamiObsMinHeight", defaults.TsunamiObsMinTenths);
    options.TideTimesEnabled = ini.ReadBool(kContents, "TideTimesEnabled", false);
    options.LongPeriodEnabled = ini.ReadBool(kContents, "LongPeriodEnabled", true);
    options.LongPeriodMinClass = ReadClass(ini, "LongPeriodMinClass", defaults.LongPeriodMinClass);
    options.LongPeriodTemplate =
        ReadTemplate(ini, "LongPeriodBody", QuakeInfoKindItem, DefaultLongPeriodTemplate());
    options.LongPeriodDescriptionTemplate = ReadTemplate(ini, "LongPeriodAltBody", nullptr,
                                                         DefaultLongPeriodDescriptionTemplate());
    options.NankaiTemplate =
        ReadTemplate(ini, "NankaiBody", QuakeInfoKindItem, DefaultNankaiTemplate());
}

// Compares against the default members of TBulletinOptions, not the Default*Template() functions
// that ReadTemplate falls back on. Both must agree, or an untouched key would be written into the
// file.
void WriteTemplate(TIniFile& ini, const char* key, const TTemplate& value,
                   const TTemplate& defaults) {
    if (Keep(ini, key, value != defaults))
        ini.WriteString(kContents, key, TemplateToSettings(value));
}

void WriteBool(TIniFile& ini, const char* key, bool value, bool defaults) {
    if (Keep(ini, key, value != defaults))
        ini.WriteBool(kContents, key, value);
}

void WriteLaterKeys(TIniFile& ini, const TBulletinOptions& options) {
    const TBulletinOptions defaults;
    WriteBool(ini, "TsunamiObsEnabled", options.TsunamiObsEnabled, defaults.TsunamiObsEnabled);
    WriteTemplate(ini, "TsunamiObsBody", options.TsunamiObsTemplate, defaults.TsunamiObsTemplate);
    WriteTemplate(ini, "TsunamiObsAltBody", options.TsunamiObsDescriptionTemplate,
                  defaults.TsunamiObsDescriptionTemplate);
    // Written as metre text by MetresText, the form ReadTenths parses back; for example, 5 tenths
    // is written "0.5".
    if (Keep(ini, "TsunamiObsMinHeight",
             options.TsunamiObsMinTenths != defaults.TsunamiObsMinTenths))
        ini.WriteString(kContents, "TsunamiObsMinHeight", MetresText(options.TsunamiObsMinTenths));
    WriteBool(ini, "TideTimesEnabled", options.TideTimesEnabled, defaults.TideTimesEnabled);
    WriteBool(ini, "LongPeriodEnabled", options.LongPeriodEnabled, defaults.LongPeriodEnabled);
    // Written as a single digit, the only form ReadClass accepts.
    if (Keep(ini, "LongPeriodMinClass", options.LongPeriodMinClass != defaults.LongPeriodMinClass))
        ini.WriteString(kContents, "LongPeriodMinClass",
                        std::to_string(options.LongPeriodMinClass));
    WriteTemplate(ini, "LongPeriodBody", options.LongPeriodTemplate, defaults.LongPeriodTemplate);
    WriteTemplate(ini, "LongPeriodAltBody", options.LongPeriodDescriptionTemplate,
                  defaults.LongPeriodDescriptionTemplate);
    WriteTemplate(ini, "NankaiBody", options.NankaiTemplate, defaults.NankaiTemplate);
}

} // namespace

void ReadQuakeInfoKeys(const TIniFile& ini, TBulletinOptions& options) {
    // The default intensity is turned into text first, so an absent key parses as the default
    // without a log line.
    const TBulletinOptions defaults;
    options.QuakeInfoEnabled = ini.ReadBool(kContents, "QuakeInfoEnabled", true);
    options.QuakeInfoTemplate =
        ReadTemplate(ini, "QuakeInfoBody", QuakeInfoKindItem, DefaultQuakeInfoTemplate());
    const std::string intensity = ini.ReadString(
        kContents, "QuakeInfoMinIntensity", IntensityClassText(defaults.QuakeInfoMinIntensity));
    // ReadIntensityClass gives no value for text outside the classes QuakeInfoMinIntensity takes;
    // the default is then used and logged.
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
    // Exceptions are not caught here; a throw in either group ends the read in ReadIni's catch,
    // leaving the later keys as they were.
    ReadLaterKeys(ini, options);
}

void WriteQuakeInfoKeys(TIniFile& ini, const TBulletinOptions& options) {
    const TBulletinOptions defaults;
    WriteBool(ini, "QuakeInfoEnabled", options.QuakeInfoEnabled, defaults.QuakeInfoEnabled);
    WriteTemplate(ini, "QuakeInfoBody", options.QuakeInfoTemplate, defaults.QuakeInfoTemplate);
    // Written as the class text from IntensityClassText, the form ReadIntensityClass reads.
    if (Keep(ini, "QuakeInfoMinIntensity",
             options.QuakeInfoMinIntensity != defaults.QuakeInfoMinIntensity))
        ini.WriteString(kContents, "QuakeInfoMinIntensity",
                        IntensityClassText(options.QuakeInfoMinIntensity));
    WriteBool(ini, "TsunamiInfoEnabled", options.TsunamiInfoEnabled, defaults.TsunamiInfoEnabled);
    WriteTemplate(ini, "TsunamiInfoBody", options.TsunamiInfoTemplate,
                  defaults.TsunamiInfoTemplate);
    WriteBool(ini, "TsunamiForecastEnabled", options.TsunamiForecastEnabled,
              defaults.TsunamiForecastEnabled);
    WriteTemplate(ini, "QuakeInfoAltBody", options.QuakeInfoDescriptionTemplate,
                  defaults.QuakeInfoDescriptionTemplate);
    WriteTemplate(ini, "TsunamiInfoAltBody", options.TsunamiInfoDescriptionTemplate,
                  defaults.TsunamiInfoDescriptionTemplate);
    WriteLaterKeys(ini, options);
}

} // namespace tobrel
