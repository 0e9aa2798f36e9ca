#pragma once

#include <string>

#include "bulletin/bulletin_options.h"
#include "bulletin/send_conditions.h"
#include "posting/posting_settings.h"

namespace tobrel {

class TIniFile;

// The options window's position, as the settings keep it; the window copies
// it from and to its geometry.
struct TOptionsWindowState {
    int Left = 200;
    int Top = 200;
};

// The user's access token pair as the "ユーザ情報" page shows it (AccessTokenBox,
// AccessTokenSecretBox). The secret is plain here; only the file holds it
// scrambled.
struct TTokenPair {
    std::string AccessToken;
    std::string AccessTokenSecret;

    // Both are there: X is authorised.
    bool Complete() const { return !AccessToken.empty() && !AccessTokenSecret.empty(); }
};

// Everything of the options window that the settings file carries.
struct TOptionsSettings {
    TOptionsWindowState& Window;
    TTokenPair& Tokens;
    TBulletinOptions& Options;      // CheckBox1, CheckBox5, the templates, GoogleMapsURL
    TSendConditions& Conditions;    // CheckBox6, both condition sets, the condition mode
    TPostingSettings& Posting;      // the [Posting] section: the "投稿設定" page and today's count
};

// The same settings held by value, for code without the options window (the
// command line, the file read anew while the program runs).
struct TOptionsValues {
    TOptionsWindowState Window;
    TTokenPair Tokens;
    TBulletinOptions Options;
    TSendConditions Conditions;
    TPostingSettings Posting;

    TOptionsSettings Settings() { return {Window, Tokens, Options, Conditions, Posting}; }
};

// Reads the settings from iniFile in the order of the file's keys, each applied
// at once: a missing key takes its default. A failure stops at that key, is
// logged as "TOptionsForm.ReadIni", and everything after it keeps the state the
// caller gave. Shows the chosen condition set on the conditions page, then
// reads the [Posting] section. Does nothing at all without an iniFile.
void ReadIni(const TIniFile* iniFile, TOptionsSettings settings);
// ReadIni into values that start from their defaults.
TOptionsValues ReadOptionsValues(const TIniFile* iniFile);

// Writes the settings into iniFile (not to disk: TIniFile::UpdateFile does
// that). The description templates ([Contents] AltBody and KMMAltBody) are
// written only once they differ from the built-in ones or the file has them. A failure stops at that key and is logged as "TOptionsForm.WriteIni";
// the keys not written keep the values loaded at start. The token secret is
// stored scrambled and never logged. Does nothing at all without an iniFile.
void WriteIni(TIniFile* iniFile, const TOptionsSettings& settings);

} // namespace tobrel
