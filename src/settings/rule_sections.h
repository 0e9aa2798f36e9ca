#pragma once

#include <string>

#include "rules/account_rules.h"

namespace tobrel {

class TIniFile;

// An account's rules in its section, each key with a prefix ("X" for X's
// keys in [Posting]: XKinds, XMinIntensity …). A missing or empty key leaves
// its rule unset. A text the rule cannot take (an unknown kind, area or
// intensity, a malformed number) leaves it unset too, with one error-log
// line ("TOptionsForm.ReadIni") naming the account and the key; the other
// keys and accounts are read as usual.
void ReadRuleKeys(const TIniFile& ini, const std::string& section, const std::string& prefix,
                  const std::string& account, TAccountRules& rules);
// Writes the rules that are set and takes the keys of unset ones out; a key
// whose text reads as the rule already is left as the user wrote it.
void WriteRuleKeys(TIniFile& ini, const std::string& section, const std::string& prefix,
                   const TAccountRules& rules);

} // namespace tobrel
