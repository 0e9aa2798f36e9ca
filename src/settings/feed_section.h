#pragma once

namespace tobrel {

class TIniFile;

// Tobrel.ini's [Feed] section: RunFeed, 1 when Tobrel runs tobrel-feed
// itself (the default, also when the key is absent), 0 when another feed
// runs it (the systemd user unit). Which source the feed reads is Feed.ini's
// business, not this file's.
struct TFeedSection {
    bool RunFeed = true;
};

// A value other than 0 or 1 keeps the default, with one error-log line
// ("TOptionsForm.ReadIni").
void ReadFeedSection(const TIniFile& iniFile, TFeedSection& section);
// A file without the section gets it only once the switch is off, so a
// user who never touches it keeps the file as it was.
void WriteFeedSection(TIniFile& iniFile, const TFeedSection& section);

} // namespace tobrel
