#pragma once

#include "posting/destination_accounts.h"

namespace tobrel {

class TIniFile;

// The [Misskey], [Mastodon] and [Bluesky] sections. A missing section or key
// keeps its default. The Misskey and Mastodon tokens and the Bluesky app
// password are stored scrambled like AccessTokenSecret. A Host in any form
// the server box takes is read as host[:port]; any other Host switches its
// destination off (no host, never the default one, so that no secret goes to
// a server the user did not name), and a visibility the destination does not
// know (Misskey: public, home, followers; Mastodon: public, unlisted,
// private) keeps its default, public, each with one error-log line, label
// "TOptionsForm.ReadIni"; no secret is ever logged. [Misskey] LocalOnly is
// the 連合なし switch, off by default.
void ReadDestinationSections(const TIniFile* iniFile, TDestinationAccounts& accounts);
// Writes the three sections into iniFile (not to disk).
void WriteDestinationSections(TIniFile* iniFile, const TDestinationAccounts& accounts);

// A host name or address with an optional ":port", as the settings accept it.
bool IsHostWithPort(const std::string& host);

// What the server box holds: Ok with Host as it is stored (host[:port]; empty
// for an empty box), or the reason it is refused, for the page.
struct TServerName {
    bool Ok = false;
    std::string Host;
    std::string Reason;
};
// Takes "host", "host:port" and "https://host[:port]" with or without one
// trailing "/", blanks around it ignored; anything else is refused.
TServerName ReadServerName(const std::string& typed);

} // namespace tobrel
