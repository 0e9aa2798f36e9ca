#pragma once

#include "posting/destination_accounts.h"

namespace tobrel {

class TIniFile;

// The [Misskey], [Mastodon] and [Bluesky] sections. A missing section or key
// keeps its default. The Misskey and Mastodon tokens and the Bluesky app
// password are stored enciphered like AccessTokenSecret. A host that is not a
// host name with an optional ":port", or a visibility the destination does
// not know, keeps its default with one error-log line, label
// "TOptionsForm.ReadIni"; no secret is ever logged.
void ReadDestinationSections(const TIniFile* iniFile, TDestinationAccounts& accounts);
// Writes the three sections into iniFile (not to disk).
void WriteDestinationSections(TIniFile* iniFile, const TDestinationAccounts& accounts);

// A host name or address with an optional ":port", as the settings accept it.
bool IsHostWithPort(const std::string& host);

} // namespace tobrel
