/*
 * Reads, checks and writes the [Posting] section of the settings file, and works out the day's
 * post count. ReadPostingSection checks values as it reads them: a negative count, an unknown API
 * or a bad day is logged and replaced. A bad day also resets the stored count, and X is switched
 * off when its rules cannot be read. WritePostingSection leaves a file without the section
 * untouched while every setting equals its default. PostingDate and PostedToday compare the stored
 * day with the current one, so a count from another day reads as 0.
 */
#include "settings/posting_section.h"

#include <cstdio>

#include "common/log_files.h"
#include "settings/ini_file.h"
#include "settings/rule_sections.h"

namespace tobrel {

namespace {

constexpr const char* kPosting = "Posting";
constexpr const char* kReadLabel = "TOptionsForm.ReadIni";

// Builds one error-log line, such as "[Posting] DailyLimit=-3 is not a valid value; 0 is used".
void ReportBadValue(const char* key, const std::string& value, const char* used) {
    WriteErrorLog(kReadLabel, std::string("[Posting] ") + key + "=" + value +
                                  " is not a valid value; " + used + " is used");
}

// A count or limit: a whole number of at least 0.
int ReadCount(const TIniFile& ini, const char* key) {
    // A negative value is logged with its text as the file holds it and read as 0; for example,
    // DailyLimit=-3 gives 0.
    const int value = ini.ReadInteger(kPosting, key, 0);
    if (value < 0) {
        ReportBadValue(key, ini.ReadString(kPosting, key, ""), "0");
        return 0;
    }
    return value;
}

// Accepts exactly eight digits that form a real calendar day. A text of another length, or with a
// non-digit, fails before any number is parsed, so std::stoi only ever sees digits.
bool IsPostingDate(const std::string& text) {
    if (text.size() != 8)
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    const int year = std::stoi(text.substr(0, 4));
    const int month = std::stoi(text.substr(4, 2));
    const int day = std::stoi(text.substr(6, 2));
    return IsValidDateTime(year, month, day, 0, 0, 0);
}

// Compares every stored field with a default-constructed TPostingSettings; a single differing
// field means the section must be written.
bool IsDefault(const TPostingSettings& settings) {
    const TPostingSettings defaults;
    return settings.TwitterEnabled == defaults.TwitterEnabled &&
           settings.TwitterApi == defaults.TwitterApi &&
           settings.SignificantOnly == defaults.SignificantOnly &&
           settings.ReplyChain == defaults.ReplyChain &&
           settings.DailyLimit == defaults.DailyLimit &&
           settings.PostedDate == defaults.PostedDate &&
           settings.PostedCount == defaults.PostedCount && settings.XRules == defaults.XRules;
}

} // namespace

void ReadPostingSection(const TIniFile& ini, TPostingSettings& settings) {
    settings.TwitterEnabled = ini.ReadBool(kPosting, "TwitterEnabled", true);

    // Traced: "2" gives V2; an empty value gives V2 for a new file and V11 otherwise; "1.1" gives
    // V11; any other text, such as "3", gives V11 with a log line.
    const std::string api = ini.ReadString(kPosting, "TwitterApi", "");
    // X no longer takes pictures through v1.1 and sells posting through v2:
    // a settings file made now starts on v2. A file of an earlier run that
    // never named an API stays on v1.1.
    if (api == "2" || (api.empty() && ini.IsNew()))
        settings.TwitterApi = TTwitterApi::V2;
    else if (api.empty() || api == "1.1")
        settings.TwitterApi = TTwitterApi::V11;
    else {
        settings.TwitterApi = TTwitterApi::V11;
        ReportBadValue("TwitterApi", api, "1.1");
    }

    settings.SignificantOnly = ini.ReadBool(kPosting, "SignificantOnly", false);
    settings.ReplyChain = ini.ReadBool(kPosting, "ReplyChain", false);
    settings.DailyLimit = ReadCount(ini, "DailyLimit");

    // PostedDate and PostedCount are read as a pair; an empty date is accepted and then matches no
    // day in PostedToday.
    settings.PostedDate = ini.ReadString(kPosting, "PostedDate", "");
    settings.PostedCount = ReadCount(ini, "PostedCount");
    if (!settings.PostedDate.empty() && !IsPostingDate(settings.PostedDate)) {
        // Without its day the count means nothing.
        ReportBadValue("PostedDate", settings.PostedDate, "no day (a count of 0)");
        settings.PostedDate.clear();
        settings.PostedCount = 0;
    }
    // Unreadable X rules switch X off after the rules are read, overriding TwitterEnabled even
    // when the file sets it to 1.
    ReadRuleKeys(ini, kPosting, "X", "X", settings.XRules);
    if (!settings.XRules.Readable())
        settings.TwitterEnabled = false;
}

void WritePostingSection(TIniFile& ini, const TPostingSettings& settings) {
    // A file that never had the section stays as it was while nothing in it
    // differs from the defaults.
    if (!ini.SectionExists(kPosting) && IsDefault(settings))
        return;
    ini.WriteBool(kPosting, "TwitterEnabled", settings.TwitterEnabled);
    // Only "2" or "1.1" is written, the two texts ReadPostingSection accepts without a log line.
    ini.WriteString(kPosting, "TwitterApi", settings.TwitterApi == TTwitterApi::V2 ? "2" : "1.1");
    ini.WriteBool(kPosting, "SignificantOnly", settings.SignificantOnly);
    ini.WriteBool(kPosting, "ReplyChain", settings.ReplyChain);
    ini.WriteInteger(kPosting, "DailyLimit", settings.DailyLimit);
    // Written even when empty, so a later read finds the key present but empty, which it accepts
    // as "no day".
    ini.WriteString(kPosting, "PostedDate", settings.PostedDate);
    ini.WriteInteger(kPosting, "PostedCount", settings.PostedCount);
    WriteRuleKeys(ini, kPosting, "X", settings.XRules);
}

std::string PostingDate(TDateTime now) {
    const TDateTimeParts parts = DecodeDateTime(now);
    char text[16];
    // "%04d%02d%02d" gives eight digits for four-digit years, the form IsPostingDate accepts.
    std::snprintf(text, sizeof text, "%04d%02d%02d", parts.year, parts.month, parts.day);
    return text;
}

int PostedToday(const TPostingSettings& settings, TDateTime now) {
    // Compares the texts: a stored day other than today's, or an empty one, yields 0 however large
    // PostedCount is.
    return settings.PostedDate == PostingDate(now) ? settings.PostedCount : 0;
}

} // namespace tobrel
