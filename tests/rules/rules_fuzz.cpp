// libFuzzer target: arbitrary bytes as an account's rule keys from the
// settings file and as the record lines the rules read. The first line of the
// input is a rule ("Key=text"), the rest a record line: a rule read back is
// written the same, a rule not read refuses every record, and every record
// is decided by the rules read without a crash, a reason for each refusal.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "record_reading.h"
#include "rules/places.h"
#include "rules/report_facts.h"
#include "rules/rule_check.h"
#include "rules/rule_keys.h"
#include "rules/rule_summary.h"

using namespace tobrel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    test::FuzzFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t end = input.find('\n');
    const std::string rule = input.substr(0, end);
    const std::string record = end == std::string::npos ? std::string() : input.substr(end + 1);

    TAccountRules rules;
    const std::size_t equals = rule.find('=');
    const std::string key = rule.substr(0, equals);
    const std::string text = equals == std::string::npos ? std::string() : rule.substr(equals + 1);
    std::string problem;
    if (SetRule(rules, key, text, problem)) {
        // What was taken is written in one form that reads back as itself.
        const std::string written = RuleText(rules, key);
        TAccountRules again;
        std::string none;
        TOBREL_FUZZ_CHECK(SetRule(again, key, written, none));
        TOBREL_FUZZ_CHECK(RuleText(again, key) == written);
    } else {
        TOBREL_FUZZ_CHECK(!problem.empty());
        TOBREL_FUZZ_CHECK(RuleText(rules, key).empty());
    }
    RulesSummary(rules);

    std::vector<std::string> tableProblems;
    ParseTsunamiAreas(record, tableProblems);
    const std::optional<TReportFacts> facts = test::FactsOf(record);
    if (!facts)
        return 0;
    for (const bool taken : {false, true}) {
        const std::string refusal = RuleRefusal(rules, *facts, {taken, taken});
        // Nothing narrows: everything passes. A rule not read: nothing does.
        if (!rules.Narrows())
            TOBREL_FUZZ_CHECK(refusal.empty());
        if (!rules.Readable())
            TOBREL_FUZZ_CHECK(!refusal.empty());
    }
    return 0;
}
