#pragma once

#include "services/destination_accounts.h"

namespace tobrel {

class TIniFile;

// The accounts of the further destinations in the settings: [Misskey],
// [Mastodon], [Bluesky], [Discord], [Telegram] and [Webhook] for the first
// account of each service (its defaults when the section is missing),
// [Misskey.2], [Discord.3] … for each further one (2 to 999). Each section
// holds Enabled, Host (where the service has a server of its own; Discord's
// and the webhook's address is one of their keys), the service's own keys
// (services.h) and the account's rules (rule_sections.h).
// Secrets are stored scrambled like AccessTokenSecret and never logged.
// Read with one error-log line each ("TOptionsForm.ReadIni"), the other
// keys and accounts unaffected:
// - a Host that is not host[:port] or https://host[:port]/ switches its
//   account off (never the default server, so that no secret goes where the
//   user did not say);
// - a key's value the service refuses (a webhook address that is not
//   https:// or not of its form, a bot token or chat id of another shape)
//   switches its account off, the value kept;
// - a choice the service does not offer keeps its default;
// - a rule the account cannot take switches the account off and stays in
//   its rules as unread (never as its default, which would widen it);
// - a section [<service>.<anything else>] is no account and is ignored.
void ReadAccountSections(const TIniFile* iniFile, TDestinationAccounts& accounts);
// Writes every account's section into iniFile (not to disk): the first ones
// always, with the keys in the order above; a rule key only while the rule
// is set. The section of a further account that is gone is taken out.
void WriteAccountSections(TIniFile* iniFile, const TDestinationAccounts& accounts);

// The number of a further account's section ("Misskey.2": 2), or 0 when the
// section's name is the service's alone; -1 when it is not a section of
// that service, -2 when it is the service's name, a dot and no number of 2
// to 999.
int AccountSectionNumber(const std::string& section, const std::string& service);

} // namespace tobrel
