#include "settings/rule_sections.h"

#include "common/log_files.h"
#include "rules/rule_keys.h"
#include "settings/ini_file.h"

namespace tobrel {

namespace {

// What an unset rule means, for the error line.
std::string DefaultMeaning(const std::string& key) {
    if (key == "Kinds")
        return "every kind";
    if (key == "Areas")
        return "everywhere";
    if (key == "MinIntensity" || key == "MinMagnitude")
        return "no least value";
    return "the [Posting] value";
}

} // namespace

void ReadRuleKeys(const TIniFile& ini, const std::string& section, const std::string& prefix,
                  const std::string& account, TAccountRules& rules) {
    for (const std::string& key : RuleKeys()) {
        const std::string name = prefix + key;
        const std::string text = ini.ReadString(section, name, "");
        std::string problem;
        if (!SetRule(rules, key, text, problem))
            WriteErrorLog("TOptionsForm.ReadIni", account + ": [" + section + "] " + name + "=" +
                                                      text + ": " + problem + "; " +
                                                      DefaultMeaning(key) + " is used");
    }
}

void WriteRuleKeys(TIniFile& ini, const std::string& section, const std::string& prefix,
                   const TAccountRules& rules) {
    for (const std::string& key : RuleKeys()) {
        const std::string name = prefix + key;
        const std::string text = RuleText(rules, key);
        TAccountRules stored;
        std::string problem;
        SetRule(stored, key, ini.ReadString(section, name, ""), problem);
        if (RuleText(stored, key) == text)
            continue;
        if (text.empty())
            ini.DeleteKey(section, name);
        else
            ini.WriteString(section, name, text);
    }
}

} // namespace tobrel
