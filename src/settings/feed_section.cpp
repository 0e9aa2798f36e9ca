/*
 * Reads and writes the [Feed] RunFeed switch through a TIniFile; an empty, absent or unknown value
 * keeps the default.
 */
#include "settings/feed_section.h"

#include "common/log_files.h"
#include "settings/ini_file.h"

namespace tobrel {

namespace {
constexpr const char* kFeed = "Feed";
constexpr const char* kRunFeed = "RunFeed";
} // namespace

void ReadFeedSection(const TIniFile& iniFile, TFeedSection& section) {
    const std::string value = iniFile.ReadString(kFeed, kRunFeed, "");
    // "1" gives true and "0" false; the check below resets any other text to the default.
    section.RunFeed = value.empty() ? TFeedSection().RunFeed : value == "1";
    if (!value.empty() && value != "0" && value != "1") {
        section.RunFeed = TFeedSection().RunFeed;
        WriteErrorLog("TOptionsForm.ReadIni",
                      "[Feed] RunFeed=" + value + " is neither 0 nor 1; 1 is used");
    }
}

void WriteFeedSection(TIniFile& iniFile, const TFeedSection& section) {
    if (!iniFile.SectionExists(kFeed) && section.RunFeed == TFeedSection().RunFeed)
        return;
    // Once the section exists, the value is written even at its default, so a switch turned back
    // on replaces a stored 0.
    iniFile.WriteString(kFeed, kRunFeed, section.RunFeed ? "1" : "0");
}

} // namespace tobrel
