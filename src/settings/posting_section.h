#pragma once

#include <string>

#include "common/date_time.h"
#include "posting/posting_settings.h"

namespace tobrel {

class TIniFile;

// The [Posting] section: TwitterEnabled (1), TwitterApi ("1.1" or "2"),
// SignificantOnly (0), ReplyChain (0), DailyLimit (0: no limit), PostedDate
// (yyyymmdd) and PostedCount, and X's rules (XKinds, XMinIntensity …; see
// rule_sections.h). A missing key keeps its default, so a file without the
// section posts as before; only a file that did not exist yet (Tobrel
// creates it) starts with TwitterApi "2". A value out of its range takes the
// default with one error-log line ("TOptionsForm.ReadIni"); a rule of X's
// that cannot be read switches X off.
void ReadPostingSection(const TIniFile& iniFile, TPostingSettings& settings);
// Writes every key of the section, in the order above. A file without the
// section gets it only once a value differs from its default, so a user who
// never touches posting keeps the file as it was.
void WritePostingSection(TIniFile& iniFile, const TPostingSettings& settings);

// The local calendar day of a time as PostedDate keeps it: "yyyymmdd".
std::string PostingDate(TDateTime now);
// The number of bulletin posts made on the day of now: PostedCount when
// PostedDate is that day, 0 otherwise.
int PostedToday(const TPostingSettings& settings, TDateTime now);

} // namespace tobrel
