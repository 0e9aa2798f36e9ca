// A report numbered before one already taken of its part is never posted
// after it.
#include "posting/posting_policy.h"

namespace tobrel {

std::string TPostingPolicy::EarlierReport(const TQuakeReport& report, TQuakeMemory& memory) {
    // A correction or a cancellation refers to what it corrects, whatever
    // its number.
    const auto number = report.NumberValue();
    if (!number || report.Cancellation() || report.Corrected)
        return {};
    const auto newest = memory.Newest.find(report.Part());
    if (newest == memory.Newest.end()) {
        memory.Newest.emplace(report.Part(), *number);
        return {};
    }
    if (*number < newest->second)
        return "第" + std::to_string(newest->second) + "報より前の報です";
    newest->second = *number;
    return {};
}

} // namespace tobrel
