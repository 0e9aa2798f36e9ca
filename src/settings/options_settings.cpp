/*
 * Moves the options window's settings between a TIniFile and the caller's objects. ReadIni fills
 * the window state, tokens, bulletin options, send conditions and posting settings from [MainForm]
 * and [Contents], and WriteIni puts them back. Both pass the quake-information keys to
 * ReadQuakeInfoKeys or WriteQuakeInfoKeys and the [Posting] section to the posting-section
 * functions, so those keys are read and written in step. Each direction runs in one try block, so
 * an exception keeps the keys applied before it, leaves the rest untouched, and is logged.
 * ReadOptionsValues gives the same read to code that holds its own values.
 */
#include "settings/options_settings.h"

#include <exception>

#include "common/log_files.h"
#include "settings/ini_file.h"
#include "settings/posting_section.h"
#include "settings/quake_info_keys.h"
#include "settings/service_settings.h"
#include "settings/template_text.h"

namespace tobrel {

namespace {

// Section names shared by ReadIni and WriteIni; a key must be read and written under the same one
// or its value is lost between runs.
constexpr const char* kMainForm = "MainForm";
constexpr const char* kContents = "Contents";

// A picture's description template joins the file once it differs from the
// built-in one (or the file has it already), so that a file without it stays
// as it was.
void WriteDescription(TIniFile& ini, const char* key, const TTemplate& entries,
                      const TTemplate& builtIn) {
    // Example: a built-in template that was never changed, in a file without the key, writes
    // nothing. Once the file holds the key, even a template set back to the built-in one is
    // written, so it replaces the user's earlier text.
    if (entries != builtIn || ini.ValueExists(kContents, key))
        ini.WriteString(kContents, key, TemplateToSettings(entries));
}

} // namespace

// settings is passed by value but its members are references, so every assignment below reaches
// the caller's objects.
void ReadIni(const TIniFile* iniFile, TOptionsSettings settings) {
    if (iniFile == nullptr)
        return;
    const TIniFile& ini = *iniFile;
    try {
        settings.Window.Left = ini.ReadInteger(kMainForm, "Left", 200);
        settings.Window.Top = ini.ReadInteger(kMainForm, "Top", 200);

        settings.Tokens.AccessToken = ini.ReadString(kMainForm, "AccessToken", "");
        settings.Tokens.AccessTokenSecret =
            DecipherSecret(ini.ReadString(kMainForm, "AccessTokenSecret", ""));

        TBulletinOptions& options = settings.Options;
        options.CheckBox5 = ini.ReadBool(kContents, "EEWEnabled", true);
        // Body is parsed only when present, so a missing key gives the built-in EEW template
        // rather than one parsed from an empty string; KMMBody and the AltBody keys follow the
        // same pattern.
        options.EewTemplate = ini.ValueExists(kContents, "Body")
                                  ? TemplateFromSettings(ini.ReadString(kContents, "Body", ""))
                                  : DefaultEewTemplate();
        options.GoogleMapsURL = ini.ReadString(kContents, "GoogleMapsURL", DefaultGoogleMapsURL);
        options.CheckBox1 = ini.ReadBool(kContents, "KMMEnabled", false);
        options.KmmTemplate = ini.ValueExists(kContents, "KMMBody")
                                  ? TemplateFromSettings(ini.ReadString(kContents, "KMMBody", ""))
                                  : DefaultKmmTemplate();
        // Fills the quake, tsunami, long-period and Nankai members of the same options object; any
        // exception it throws ends the read here, through this function's catch.
        ReadQuakeInfoKeys(ini, options);
        options.EewDescriptionTemplate =
            ini.ValueExists(kContents, "AltBody")
                ? DescriptionFromSettings(ini.ReadString(kContents, "AltBody", ""))
                : DefaultEewDescriptionTemplate();
        options.KmmDescriptionTemplate =
            ini.ValueExists(kContents, "KMMAltBody")
                ? DescriptionFromSettings(ini.ReadString(kContents, "KMMAltBody", ""))
                : DefaultKmmDescriptionTemplate();

        TSendConditions& conditions = settings.Conditions;
        conditions.SetCheckBox6(ini.ReadBool(kMainForm, "ConEnabled", false));
        // One set of condition values in the file fills both the own set and the Senvik set, so
        // either mode starts from the same numbers; WriteIni saves only the own set.
        const bool keiho = ini.ReadBool(kMainForm, "SendOnlyOnKeiho", false);
        conditions.Self().Keiho = conditions.Senvik().Keiho = keiho;
        const int mag = ini.ReadInteger(kMainForm, "ConMagValue", 10);
        conditions.Self().Mag = conditions.Senvik().Mag = mag;
        const int shindo = ini.ReadInteger(kMainForm, "ConShindoValue", 7);
        conditions.Self().Shindo = conditions.Senvik().Shindo = shindo;
        const bool magEnabled = ini.ReadBool(kMainForm, "MagEnabled", false);
        conditions.Self().MagEnabled = conditions.Senvik().MagEnabled = magEnabled;
        const bool shindoEnabled = ini.ReadBool(kMainForm, "ShindoEnabled", true);
        conditions.Self().ShindoEnabled = conditions.Senvik().ShindoEnabled = shindoEnabled;

        // Selecting the mode here is not the user's switch-over: the page is
        // not recorded into the own set, which keeps the values just read.
        conditions.SelectConditionMode(ini.ReadBool(kMainForm, "UseSenvikCondition", true));
        // The page then shows the set of the mode in force: Senvik's when RadioButton12 is on, the
        // own one otherwise.
        if (conditions.RadioButton12())
            conditions.SetSenvikPopupCondition();
        else
            conditions.SetSelfPopupCondition();

        // Read last, inside the same try block, so a failure at any earlier key leaves the posting
        // settings at the caller's values.
        ReadPostingSection(ini, settings.Posting);
    } catch (const std::exception& e) {
        // Only e.what() is logged; the key that failed is not named.
        WriteErrorLog("TOptionsForm.ReadIni", e.what());
    }
}

TOptionsValues ReadOptionsValues(const TIniFile* iniFile) {
    TOptionsValues values;
    // values starts from its member defaults. ReadIni overwrites them through the references that
    // Settings() returns, and a null file returns them unchanged.
    ReadIni(iniFile, values.Settings());
    return values;
}

void WriteIni(TIniFile* iniFile, const TOptionsSettings& settings) {
    if (iniFile == nullptr)
        return;
    TIniFile& ini = *iniFile;
    try {
        ini.WriteInteger(kMainForm, "Left", settings.Window.Left);
        ini.WriteInteger(kMainForm, "Top", settings.Window.Top);
        ini.WriteString(kMainForm, "AccessToken", settings.Tokens.AccessToken);
        // Stored scrambled; an empty secret is stored as an empty string, which DecipherSecret
        // reads back as empty.
        ini.WriteString(kMainForm, "AccessTokenSecret",
                        EncipherSecret(settings.Tokens.AccessTokenSecret));

        const TBulletinOptions& options = settings.Options;
        ini.WriteBool(kContents, "EEWEnabled", options.CheckBox5);
        ini.WriteString(kContents, "Body", TemplateToSettings(options.EewTemplate));
        ini.WriteString(kContents, "GoogleMapsURL", options.GoogleMapsURL);
        ini.WriteBool(kContents, "KMMEnabled", options.CheckBox1);
        ini.WriteString(kContents, "KMMBody", TemplateToSettings(options.KmmTemplate));
        WriteQuakeInfoKeys(ini, options);
        // Description templates go through WriteDescription, so a file that never had AltBody or
        // KMMAltBody gains neither while they match the built-in ones.
        WriteDescription(ini, "AltBody", options.EewDescriptionTemplate,
                         DefaultEewDescriptionTemplate());
        WriteDescription(ini, "KMMAltBody", options.KmmDescriptionTemplate,
                         DefaultKmmDescriptionTemplate());

        const TSendConditions& conditions = settings.Conditions;
        // Only the own set is saved, even in Senvik mode; ReadIni copies these values into both
        // sets again.
        const TConditionSet& self = conditions.Self();
        ini.WriteBool(kMainForm, "ConEnabled", conditions.CheckBox6());
        ini.WriteBool(kMainForm, "SendOnlyOnKeiho", self.Keiho);
        ini.WriteInteger(kMainForm, "ConMagValue", self.Mag);
        ini.WriteInteger(kMainForm, "ConShindoValue", self.Shindo);
        ini.WriteBool(kMainForm, "UseSenvikCondition", conditions.RadioButton12());
        ini.WriteBool(kMainForm, "MagEnabled", self.MagEnabled);
        ini.WriteBool(kMainForm, "ShindoEnabled", self.ShindoEnabled);

        // Written last; WritePostingSection may write nothing when the file has no [Posting]
        // section and every posting value is its default.
        WritePostingSection(ini, settings.Posting);
    } catch (const std::exception& e) {
        WriteErrorLog("TOptionsForm.WriteIni", e.what());
    }
}

} // namespace tobrel
