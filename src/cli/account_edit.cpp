/*
 * Backs command-line account editing. ParseAssignments splits KEY=VALUE words, FindAccountSection
 * finds an account by section name with SameText, and ApplyAssignments checks and applies each
 * assignment to a copy of the account. The copy replaces the account only after every assignment
 * passed, so the first refusal returns its reason and changes nothing. Keys are tried as Enabled,
 * then Host where the service has one, then the service's keys by kind, then the rule keys;
 * anything else is refused with the names KnownKeys lists in that order. AccountLine gives one
 * tab-separated line per account.
 */
#include "cli/account_edit.h"

#include <algorithm>

#include "common/text_encoding.h"
#include "rules/rule_keys.h"
#include "rules/rule_summary.h"
#include "services/services.h"
#include "settings/server_name.h"

namespace tobrel {

namespace {

// Case is folded first, so ON, True and Yes count; anything outside both word sets, empty
// included, gives no answer and the caller refuses it.
std::optional<bool> ReadSwitch(const std::string& value) {
    const std::string v = AsciiLower(value);
    if (v == "1" || v == "on" || v == "true" || v == "yes")
        return true;
    if (v == "0" || v == "off" || v == "false" || v == "no")
        return false;
    return std::nullopt;
}

// SameText matching lets messages use the entry's own spelling of the key rather than the user's.
const TAccountKey* FindKey(const TService& service, const std::string& key) {
    for (const TAccountKey& entry : service.Keys)
        if (SameText(entry.Key, key))
            return &entry;
    return nullptr;
}

std::string KnownKeys(const TService& service) {
    std::string text = "Enabled";
    if (service.HasHost)
        text += ", Host";
    for (const TAccountKey& entry : service.Keys)
        text += ", " + entry.Key;
    for (const std::string& rule : RuleKeys())
        text += ", " + rule;
    return text;
}

} // namespace

std::optional<std::string> ParseAssignments(const std::vector<std::string>& words,
                                            std::vector<TAssignment>& assignments) {
    // Cleared first; on an error return it holds the assignments parsed before the bad word.
    assignments.clear();
    if (words.empty())
        return std::string("nothing to set: give KEY=VALUE");
    for (const std::string& word : words) {
        const auto equals = word.find('=');
        // Refuses a word with no '=' or starting with '='. "Name=" passes with an empty value, and
        // only the first '=' splits, so "A=b=c" sets A to "b=c".
        if (equals == std::string::npos || equals == 0)
            return "\"" + word + "\" is not KEY=VALUE";
        TAssignment assignment;
        assignment.Key = word.substr(0, equals);
        assignment.Value = word.substr(equals + 1);
        // Only a value of exactly "-" means read from input, and it is cleared; "--" stays a
        // literal value.
        assignment.FromInput = assignment.Value == "-";
        if (assignment.FromInput)
            assignment.Value.clear();
        assignments.push_back(std::move(assignment));
    }
    return std::nullopt;
}

TAccount* FindAccountSection(TDestinationAccounts& accounts, const std::string& section) {
    for (TAccount& account : accounts.Accounts)
        if (SameText(account.Name(), section))
            return &account;
    return nullptr;
}

std::optional<std::string>
ApplyAssignments(TAccount& account, const std::vector<TAssignment>& assignments,
                 const std::function<std::optional<std::string>()>& readSecret) {
    // An account whose Service names no known service is refused before any key is checked.
    const TService* service = FindService(account.Service);
    if (service == nullptr)
        return "[" + account.Name() + "] is of no known service";
    // All changes go to this copy so a refusal partway leaves account untouched.
    TAccount changed = account;
    const std::string section = "[" + account.Name() + "]";
    for (const TAssignment& assignment : assignments) {
        const std::string& key = assignment.Key;
        const TAccountKey* entry = FindKey(*service, key);
        // Secrecy comes from the service's key kind: a secret must be written KEY=- and a
        // non-secret must not.
        const bool secret = entry != nullptr && entry->Kind == TAccountKeyKind::akSecret;
        if (secret && !assignment.FromInput)
            return section + " " + entry->Key + " is a secret: write " + entry->Key +
                   "=- and give its value on standard input, never on the command line";
        if (!secret && assignment.FromInput)
            return section + " " + key + " is no secret: give its value on the command line";
        std::string value = assignment.Value;
        if (secret) {
            // Each secret assignment reads one line, so two secrets consume two lines in order; an
            // empty function, no line or an empty line is refused.
            const std::optional<std::string> line = readSecret ? readSecret() : std::nullopt;
            if (!line || line->empty())
                return section + " " + entry->Key + ": no value on standard input";
            value = *line;
        }

        if (SameText(key, "Enabled")) {
            const auto on = ReadSwitch(value);
            if (!on)
                return section + " Enabled takes 1 or 0, not \"" + value + "\"";
            changed.Enabled = *on;
            continue;
        }
        // Host counts only for services that have one; otherwise it falls through and is refused
        // unless a service key or rule shares the name.
        if (SameText(key, "Host") && service->HasHost) {
            const TServerName server = ReadServerName(value);
            if (!server.Ok)
                return section + " Host \"" + value + "\" is refused: " + server.Reason;
            changed.Host = server.Host;
            continue;
        }
        if (entry != nullptr) {
            switch (entry->Kind) {
            case TAccountKeyKind::akSwitch: {
                const auto on = ReadSwitch(value);
                if (!on)
                    return section + " " + entry->Key + " takes 1 or 0, not \"" + value + "\"";
                // Stored as "1" or "0" whatever spelling was given, so "yes" is saved as "1".
                changed.Values[entry->Key] = *on ? "1" : "0";
                break;
            }
            case TAccountKeyKind::akChoice: {
                std::string offered;
                bool found = false;
                // Choice values match case-sensitively, unlike key names; the same loop builds the
                // offered list for the refusal.
                for (const TAccountChoice& choice : entry->Choices) {
                    offered += (offered.empty() ? "" : ", ") + choice.Value;
                    found = found || choice.Value == value;
                }
                if (!found)
                    return section + " " + entry->Key + " takes one of " + offered + ", not \"" +
                           value + "\"";
                changed.Values[entry->Key] = value;
                break;
            }
            case TAccountKeyKind::akText:
            case TAccountKeyKind::akSecret: {
                // A key with no Check takes any text; a secret's refusal leaves its value out of
                // the message.
                if (entry->Check) {
                    const std::string refused = entry->Check(value);
                    if (!refused.empty())
                        return section + " " + entry->Key + (secret ? "" : " \"" + value + "\"") +
                               " is refused: " + refused;
                }
                changed.Values[entry->Key] = value;
                break;
            }
            }
            continue;
        }
        // Rule keys come last, so a service key with the same name is used instead of the rule.
        const auto& rules = RuleKeys();
        const auto rule = std::find_if(rules.begin(), rules.end(),
                                       [&](const std::string& r) { return SameText(r, key); });
        if (rule != rules.end()) {
            std::string problem;
            // SetRule changes only the copy's rules; its problem and the rule's expected form go
            // into the refusal.
            if (!SetRule(changed.Rules, *rule, value, problem))
                return section + " " + *rule + " \"" + value + "\" is refused: " + problem + " (" +
                       RuleForm(*rule) + ")";
            continue;
        }
        return section + " has no key " + key + " (its keys: " + KnownKeys(*service) + ")";
    }
    // Reached only when every assignment passed.
    account = std::move(changed);
    return std::nullopt;
}

std::string AccountLine(const TAccount& account) {
    // Tab-separated name, service, on/off, host and rules summary; the host column is "-" when the
    // service is unknown, has no host, or the host is empty.
    std::string line =
        account.Name() + "\t" + account.Service + "\t" + (account.Enabled ? "on" : "off");
    if (const TService* service = FindService(account.Service); service && service->HasHost)
        line += "\t" + (account.Host.empty() ? std::string("-") : account.Host);
    else
        line += "\t-";
    line += "\t" + RulesSummary(account.Rules);
    return line;
}

} // namespace tobrel
