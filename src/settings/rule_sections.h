#pragma once

#include <string>

#include "rules/account_rules.h"

namespace tobrel {

class TIniFile;

// An account's rules in its section, each key with a prefix ("X" for X's
// keys in [Posting]: XKinds, XMinIntensity …). A missing or empty key leaves
// its rule unset. A text the rule cannot take (an unknown kind, area or
// intensity, a malformed number) is never read as unset: it goes into the
// rules' Unread, with one error-log line ("TOptionsForm.ReadIni") naming the
// account and the key, and the caller switches the account off; the other
// keys and accounts are read as usual.
void ReadRuleKeys(const TIniFile& ini, const std::string& section, const std::string& prefix,
                  const std::string& account, TAccountRules& rules);
// Writes the rules that are set and takes the keys of unset ones out; a key
// whose text reads as the rule already, or that is still unread, is left as
// the user wrote it.
void WriteRuleKeys(TIniFile& ini, const std::string& section, const std::string& prefix,
                   const TAccountRules& rules);

} // namespace tobrel
