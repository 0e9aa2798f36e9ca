#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "services/destination_accounts.h"

namespace tobrel {

// One KEY=VALUE of "tobrel account set"; a secret's value comes from standard
// input, written KEY=-.
struct TAssignment {
    std::string Key;
    std::string Value;
    bool FromInput = false;
};

// Splits the words after the section; the reason (English, naming the word)
// when one is not KEY=VALUE.
std::optional<std::string> ParseAssignments(const std::vector<std::string>& words,
                                            std::vector<TAssignment>& assignments);

// The account of that section ("misskey.2" finds "Misskey.2"); null when
// there is none.
TAccount* FindAccountSection(TDestinationAccounts& accounts, const std::string& section);

// Gives the account the values as the options window would: Enabled (1/0,
// on/off), Host (where the service has one, as the server box takes it), the
// service's keys (a switch 1/0, a choice by its stored value, a text or secret
// through the service's own check), and the rules' keys (as the settings
// hold them; empty unsets). A secret's value must come from input
// (readSecret gives the next line; nothing: no input). The reason, naming
// the key and never a secret's value, for the first value refused; the
// account is then left as it was.
std::optional<std::string>
ApplyAssignments(TAccount& account, const std::vector<TAssignment>& assignments,
                 const std::function<std::optional<std::string>()>& readSecret);

// One line of "tobrel account list": the section, the service, on or off,
// the server and the rules' summary; never a secret.
std::string AccountLine(const TAccount& account);

} // namespace tobrel
