/*
 * Tracks which classifications the feed requests. ToAsk returns the wanted list minus those given
 * up, and Refused and Granted extend the given-up list after an answer so the next request is
 * smaller. The given-up list only grows, so a dropped classification is not asked for again by
 * this object. Notice turns that list into the user-facing message.
 */
#include "feed/classification_choice.h"

#include <algorithm>

namespace tobrel {

namespace {

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

TClassificationChoice::TClassificationChoice(std::vector<std::string> wanted)
    : FWanted(std::move(wanted)) {}

bool TClassificationChoice::IsEarlyWarning(const std::string& classification) {
    // rfind from position 0 can only match at the start, so this is a prefix test.
    return classification.rfind("eew.", 0) == 0;
}

std::vector<std::string> TClassificationChoice::ToAsk() const {
    std::vector<std::string> ask;
    // Keeps the settings' order, and Refused and Granted walk this same order, which is why
    // GivenUp follows it too.
    for (const std::string& classification : FWanted)
        if (!Contains(FGivenUp, classification))
            ask.push_back(classification);
    return ask;
}

bool TClassificationChoice::Refused(int status) {
    const std::vector<std::string> asked = ToAsk();
    // Without an early-warning classification there is nothing to go on with.
    const bool warnings = std::any_of(asked.begin(), asked.end(), IsEarlyWarning);
    // For example, when telegram.earthquake and eew.forecast were asked and the status is 403,
    // telegram.earthquake is given up and the result is true; when only eew.* were asked, nothing
    // can be dropped and the result is false.
    if ((status != 402 && status != 403) || !warnings)
        return false;
    bool gaveUp = false;
    for (const std::string& classification : asked) {
        if (IsEarlyWarning(classification))
            continue;
        FGivenUp.push_back(classification);
        gaveUp = true;
    }
    return gaveUp;
}

bool TClassificationChoice::Granted(const std::vector<std::string>& granted) {
    // An empty list is read as naming nothing, so nothing is given up.
    if (granted.empty())
        return false;
    bool gaveUp = false;
    for (const std::string& classification : ToAsk()) {
        if (Contains(granted, classification))
            continue;
        FGivenUp.push_back(classification);
        gaveUp = true;
    }
    return gaveUp;
}

std::string TClassificationChoice::Notice() const {
    if (FGivenUp.empty())
        return {};
    std::string names;
    for (const std::string& classification : FGivenUp) {
        if (!names.empty())
            names += "、";
        names += classification == "telegram.earthquake" ? "地震・津波関連（telegram.earthquake）"
                                                         : classification;
    }
    return names + " は契約または API キーの権限がないため受信できません。緊急地震速報だけを受信しています"
                   "（フィードを起動し直すまで再び求めません）";
}

} // namespace tobrel
