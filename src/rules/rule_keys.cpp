/*
 * Reads, writes and describes an account's rules key by key. SetRule drops any earlier unread
 * entry for the key, then hands the text to SetReadRule, which parses by key and resets the rule
 * before parsing, so a text that fails leaves the rule unset. A known key whose text fails is
 * stored in Unread with its text and problem; an unknown key fails without being stored. RuleForm
 * gives the page the Japanese wording of what a key takes, and RuleText writes a set rule back as
 * text.
 */
#include "rules/rule_keys.h"

#include <algorithm>

#include "bulletin/intensity_class.h"
#include "rules/rule_text.h"

namespace tobrel {

namespace {

// A whole number in decimal, blanks around it ignored.
bool ReadWhole(std::string_view text, int& value) {
    // Tabs and blanks are trimmed from both ends before the sign is read, so " -12 " gives -12.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Nine digits at most keep the value below 1,000,000,000, inside an int. A sign with no digits
    // after it, such as "-", fails.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    value = 0;
    for (const char c : text)
        value = value * 10 + (c - '0');
    if (negative)
        value = -value;
    return true;
}

// Every kind's key, from the table: "forecast, warning, …".
std::string KindKeys(const char* separator) {
    std::string keys;
    for (const TPostKindInfo& info : PostKindTable())
        keys += (keys.empty() ? "" : separator) + std::string(info.Key);
    return keys;
}

// Declared ahead because SetRule, defined first, calls it.
bool SetReadRule(TAccountRules& rules, std::string_view key, std::string_view text,
                 std::string& problem);

} // namespace

const std::vector<std::string>& RuleKeys() {
    static const std::vector<std::string> keys = {"Kinds",           "MinIntensity", "MinMagnitude",
                                                  "Areas",           "SignificantOnly",
                                                  "DailyLimit",      "ReplyChain"};
    return keys;
}

bool SetRule(TAccountRules& rules, std::string_view key, std::string_view text,
             std::string& problem) {
    // Taken before parsing: an unknown key fails in SetReadRule with "not a rule" and is then left
    // out of Unread.
    const bool known = std::find(RuleKeys().begin(), RuleKeys().end(), key) != RuleKeys().end();
    // Forgetting first means a key that fails again is stored once, with its latest text, rather
    // than beside an older entry.
    ForgetUnread(rules, key);
    if (SetReadRule(rules, key, text, problem))
        return true;
    if (known)
        rules.Unread.push_back({std::string(key), std::string(text), problem});
    return false;
}

// Any key not named here, the two switches and unknown keys alike, falls through to "0 か 1".
std::string RuleForm(std::string_view key) {
    if (key == "Kinds")
        return "種類（" + KindKeys("、") + "）のカンマ区切り";
    if (key == "MinIntensity")
        return "震度 1〜4、5-、5+、6-、6+、7";
    if (key == "MinMagnitude")
        return "マグニチュード 0.0〜10.0（小数 1 桁まで）";
    if (key == "Areas")
        return "都道府県名（神奈川県）か地域の 3 桁コードのカンマ区切り";
    if (key == "DailyLimit")
        return "0 以上の整数";
    return "0 か 1";
}

namespace {

bool SetReadRule(TAccountRules& rules, std::string_view key, std::string_view text,
                 std::string& problem) {
    // Emptiness is judged on the split list, so a text of only blanks and commas such as " , 、"
    // unsets the rule just as "" does.
    const bool empty = SplitRuleList(text).empty();
    if (key == "Kinds") {
        // Reset before parsing, so a kind list that fails leaves no Kinds rather than the old
        // ones.
        rules.Kinds.reset();
        if (empty)
            return true;
        std::string unknown;
        rules.Kinds = ReadKinds(text, unknown);
        if (!rules.Kinds)
            problem = "\"" + unknown + "\" is not a kind (" + KindKeys(", ") + ")";
        return rules.Kinds.has_value();
    }
    if (key == "MinIntensity") {
        rules.MinIntensity.reset();
        if (empty)
            return true;
        rules.MinIntensity = ReadRuleIntensity(text);
        if (!rules.MinIntensity)
            problem = "not an intensity (1 to 7, 5-, 5+, 6-, 6+)";
        return rules.MinIntensity.has_value();
    }
    if (key == "MinMagnitude") {
        rules.MinMagnitude.reset();
        if (empty)
            return true;
        rules.MinMagnitude = ReadRuleMagnitude(text);
        if (!rules.MinMagnitude)
            problem = "not a magnitude (0.0 to 10.0, one decimal)";
        return rules.MinMagnitude.has_value();
    }
    // Areas has no empty check here; ReadAreas gets the whole text, and on failure both lists are
    // cleared so a partly read list chooses nothing.
    if (key == "Areas") {
        std::string unknown;
        if (ReadAreas(text, rules, unknown))
            return true;
        rules.Prefectures.clear();
        rules.AreaCodes.clear();
        problem = "\"" + unknown + "\" is not a prefecture or the 3-digit code of an area";
        return false;
    }
    // Parsed once here for DailyLimit and both switches; each branch decides what to do with a
    // failed read.
    int value = 0;
    const bool whole = ReadWhole(text, value);
    if (key == "DailyLimit") {
        rules.DailyLimit.reset();
        if (empty)
            return true;
        if (!whole || value < 0) {
            problem = "not a whole number of 0 or more";
            return false;
        }
        rules.DailyLimit = value;
        return true;
    }
    // A pointer to the switch lets SignificantOnly and ReplyChain share one path; any other key
    // ends as "not a rule".
    std::optional<bool>* flag = key == "SignificantOnly" ? &rules.SignificantOnly
                                : key == "ReplyChain"    ? &rules.ReplyChain
                                                         : nullptr;
    if (flag == nullptr) {
        problem = "not a rule";
        return false;
    }
    // Unset before the checks, so a switch that fails to read stays unset.
    flag->reset();
    if (empty)
        return true;
    if (!whole) {
        problem = "not 0 or 1";
        return false;
    }
    *flag = value != 0;
    return true;
}

} // namespace

// Each key is written back in the form SetRule reads; switches become "1" or "0" only when set,
// and Areas is left to AreasText.
std::string RuleText(const TAccountRules& rules, std::string_view key) {
    if (key == "Kinds")
        return rules.Kinds ? KindsText(*rules.Kinds) : std::string();
    if (key == "MinIntensity")
        return rules.MinIntensity ? IntensityClassText(*rules.MinIntensity) : std::string();
    if (key == "MinMagnitude")
        return rules.MinMagnitude ? MagnitudeText(*rules.MinMagnitude) : std::string();
    if (key == "Areas")
        return AreasText(rules);
    if (key == "DailyLimit")
        return rules.DailyLimit ? std::to_string(*rules.DailyLimit) : std::string();
    if (key == "SignificantOnly" && rules.SignificantOnly)
        return *rules.SignificantOnly ? "1" : "0";
    if (key == "ReplyChain" && rules.ReplyChain)
        return *rules.ReplyChain ? "1" : "0";
    return {};
}

} // namespace tobrel
