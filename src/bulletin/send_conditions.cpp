#include "bulletin/send_conditions.h"

#include <algorithm>

#include "bulletin/number_text.h"

namespace tobrel {

std::string TSendConditions::FormatThreshold(int position) { return FormatFixed1(position / 2.0); }

void TSendConditions::Changed() {
    if (FOnChange)
        FOnChange();
}

void TSendConditions::SetCheckBox6(bool checked) {
    FCheckBox6 = checked;
    Changed();
}

void TSendConditions::SelectConditionMode(bool useSenvik) {
    FRadioButton12 = useSenvik;
    FSenvikPopupCon = useSenvik;
    Changed();
}

// Setting a position goes through the up-down's change handler, as a move by
// the user does; the handler keeps the sibling's values out of the own set.
void TSendConditions::SetUpDown2(int position) {
    UpDown2ChangingEx(position);
    FUpDown2 = position;
}

void TSendConditions::SetUpDown3(int position) {
    UpDown3ChangingEx(position);
    FUpDown3 = position;
}

void TSendConditions::ShowSet(const TConditionSet& set, bool enableGroup) {
    // The set may be changed by the handlers below; take its values first.
    const TConditionSet values = set;
    FRadioButton9 = values.Keiho;
    // A position outside the up-down's limits (from the sibling or the
    // settings) is kept as it is, so the test applies the value shown.
    SetUpDown2(values.Mag);
    FEdit8 = FormatThreshold(values.Mag);
    SetUpDown3(values.Shindo);
    FEdit7 = FormatThreshold(values.Shindo);
    FCheckBox13 = values.MagEnabled;
    FCheckBox14 = values.ShindoEnabled;
    FGroupBox14Enabled = enableGroup;
    Changed();
}

void TSendConditions::SetSelfPopupCondition() { ShowSet(FSelf, true); }

void TSendConditions::SetSenvikPopupCondition() { ShowSet(FSenvik, false); }

void TSendConditions::SaveSelfPopupCondition() {
    FSelf.Keiho = FRadioButton9;
    FSelf.Mag = FUpDown2;
    FSelf.Shindo = FUpDown3;
    FSelf.MagEnabled = FCheckBox13;
    FSelf.ShindoEnabled = FCheckBox14;
}

void TSendConditions::RadioButton9Click() {
    if (!FGroupBox14Enabled)
        return;
    FRadioButton9 = true;
    if (RadioButton11())
        FSelf.Keiho = true;
    Changed();
}

void TSendConditions::RadioButton10Click() {
    if (!FGroupBox14Enabled)
        return;
    FRadioButton9 = false;
    if (RadioButton11())
        FSelf.Keiho = false;
    Changed();
}

void TSendConditions::RadioButton11Click() {
    FRadioButton12 = false;
    SetSelfPopupCondition();
    FSenvikPopupCon = false;
    Changed();
}

void TSendConditions::RadioButton12Click() {
    FRadioButton12 = true;
    if (FSenvikPopupCon) {
        Changed();
        return;
    }
    FSenvikPopupCon = true;
    SaveSelfPopupCondition();
    SetSenvikPopupCondition();
}

// The two check boxes write through to the own set like the other controls,
// so a change made while the own set is shown is kept when the program ends.
void TSendConditions::CheckBox13Click(bool checked) {
    if (!FGroupBox14Enabled)
        return;
    FCheckBox13 = checked;
    if (RadioButton11())
        FSelf.MagEnabled = checked;
    Changed();
}

void TSendConditions::CheckBox14Click(bool checked) {
    if (!FGroupBox14Enabled)
        return;
    FCheckBox14 = checked;
    if (RadioButton11())
        FSelf.ShindoEnabled = checked;
    Changed();
}

bool TSendConditions::UpDown2ChangingEx(int newValue) {
    if (newValue >= 0 && newValue <= UpDown2Max) {
        FUpDown2 = newValue;
        FEdit8 = FormatThreshold(newValue);
        if (RadioButton11())
            FSelf.Mag = newValue;
        Changed();
    }
    return true;
}

bool TSendConditions::UpDown3ChangingEx(int newValue) {
    if (newValue >= 0 && newValue <= UpDown3Max) {
        FUpDown3 = newValue;
        FEdit7 = FormatThreshold(newValue);
        if (RadioButton11())
            FSelf.Shindo = newValue;
        Changed();
    }
    return true;
}

bool TSendConditions::CheckSendCondition(const TFieldList& list,
                                         const TTempLogWriter& tempLog) const {
    if (FRadioButton9)
        return list.Value("現在地の警報") == "警報";

    double magnitude = 0;
    const std::string& magnitudeText = list.Value("マグニチュード");
    if (!TryStrToFloat(magnitudeText, magnitude)) {
        if (tempLog)
            tempLog("マグニチュード:" + magnitudeText);
        return false;
    }
    double intensity = 0;
    const std::string& intensityText = list.Value("現在地の予想震度");
    if (!TryStrToFloat(intensityText, intensity)) {
        if (tempLog)
            tempLog("現在地の予想震度:" + intensityText);
        return false;
    }
    if (FCheckBox13 && magnitude >= FUpDown2 / 2.0)
        return true;
    if (FCheckBox14 && intensity >= FUpDown3 / 2.0)
        return true;
    return false;
}

} // namespace tobrel
