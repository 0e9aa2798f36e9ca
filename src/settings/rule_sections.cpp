/*
 * Maps an account's rules to prefixed keys of one settings section, with one key for each name
 * from RuleKeys(). Reading passes each key's text to SetRule and logs every text it refuses.
 * Writing compares each rule's text with what the file's current text reads as, and changes the
 * key only when they differ.
 */
#include "settings/rule_sections.h"

#include "common/log_files.h"
#include "rules/rule_keys.h"
#include "settings/ini_file.h"

namespace tobrel {

void ReadRuleKeys(const TIniFile& ini, const std::string& section, const std::string& prefix,
                  const std::string& account, TAccountRules& rules) {
    // Cleared first, so texts refused by an earlier read do not linger into this one.
    rules.Unread.clear();
    for (const std::string& key : RuleKeys()) {
        const std::string name = prefix + key;
        const std::string text = ini.ReadString(section, name, "");
        std::string problem;
        if (!SetRule(rules, key, text, problem))
            WriteErrorLog("TOptionsForm.ReadIni", account + ": [" + section + "] " + name + "=" +
                                                      text + ": " + problem + "; " + account +
                                                      " is switched off");
    }
}

void WriteRuleKeys(TIniFile& ini, const std::string& section, const std::string& prefix,
                   const TAccountRules& rules) {
    for (const std::string& key : RuleKeys()) {
        const std::string name = prefix + key;
        const std::string text = RuleText(rules, key);
        // A key still unread stays as the user wrote it.
        if (FindUnread(rules, key) != nullptr)
            continue;
        TAccountRules stored;
        std::string problem;
        // The file's text is parsed into a scratch set, so a key whose text already reads as the
        // same rule is kept exactly as written.
        const bool read = SetRule(stored, key, ini.ReadString(section, name, ""), problem);
        if (read && RuleText(stored, key) == text)
            continue;
        // An unset rule has empty text, and its key is deleted rather than written empty.
        if (text.empty())
            ini.DeleteKey(section, name);
        else
            ini.WriteString(section, name, text);
    }
}

} // namespace tobrel
