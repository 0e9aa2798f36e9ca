#pragma once

#include <functional>
#include <string>

#include "bulletin/field_list.h"

namespace tobrel {

// One set of EEW send conditions. Thresholds are positions in half steps: the
// value compared is position / 2 (10 is magnitude 5.0, 7 is intensity 3.5).
struct TConditionSet {
    bool Keiho = false;         // send only when the user's area is under warning
    int Mag = 10;               // magnitude threshold position
    int Shindo = 7;             // intensity threshold position
    bool MagEnabled = false;    // magnitude test on
    bool ShindoEnabled = true;  // intensity test on
};

// Writes one trace entry to Temp.log; empty while the trace is off.
using TTempLogWriter = std::function<void(const std::string& text)>;

// The send conditions and the state of the controls of the "送信条件" page.
// The page only shows this object and forwards its clicks to it, so the set
// shown is always the set the test applies.
class TSendConditions {
public:
    static constexpr int UpDown2Max = 18; // magnitude 0.0 to 9.0
    static constexpr int UpDown3Max = 14; // intensity 0.0 to 7.0

    // Own set and the sibling's set. The settings fill both at start; the
    // sibling link replaces the sibling's set when new conditions arrive.
    TConditionSet& Self() { return FSelf; }
    TConditionSet& Senvik() { return FSenvik; }
    const TConditionSet& Self() const { return FSelf; }
    const TConditionSet& Senvik() const { return FSenvik; }

    // "EEW送信条件を指定する": the conditions are tested only while it is on.
    bool CheckBox6() const { return FCheckBox6; }
    void SetCheckBox6(bool checked);

    // The sibling's set is shown (and applied).
    bool SenvikPopupCon() const { return FSenvikPopupCon; }

    // State of the controls.
    bool RadioButton9() const { return FRadioButton9; }   // "警報の発令時のみ"
    bool RadioButton10() const { return !FRadioButton9; } // "以下の条件で"
    bool RadioButton11() const { return !FRadioButton12; } // "独自に設定する"
    bool RadioButton12() const { return FRadioButton12; } // "Senvikのポップアップ条件を使用する"
    bool CheckBox13() const { return FCheckBox13; }       // "マグニチュード"
    bool CheckBox14() const { return FCheckBox14; }       // "現在地予想震度"
    int UpDown2Position() const { return FUpDown2; }
    int UpDown3Position() const { return FUpDown3; }
    const std::string& Edit8() const { return FEdit8; } // magnitude threshold shown
    const std::string& Edit7() const { return FEdit7; } // intensity threshold shown
    bool GroupBox14Enabled() const { return FGroupBox14Enabled; }

    // Start-up: selects the mode the settings name (RadioButton12 when
    // useSenvik, RadioButton11 otherwise) without recording the page into the
    // own set. The caller then shows the chosen set with SetSenvikPopupCondition
    // or SetSelfPopupCondition.
    void SelectConditionMode(bool useSenvik);

    // Shows the own set (GroupBox14 enabled) or the sibling's set (disabled).
    void SetSelfPopupCondition();
    void SetSenvikPopupCondition();
    // Records the controls into the own set.
    void SaveSelfPopupCondition();

    // The user's actions on the page. Clicks on controls inside a disabled
    // GroupBox14 are ignored, as a disabled control cannot be clicked.
    void RadioButton9Click();
    void RadioButton10Click();
    void RadioButton11Click();
    void RadioButton12Click();
    void CheckBox13Click(bool checked);
    void CheckBox14Click(bool checked);
    // A new up-down position; the position is kept within the up-down's limits.
    // Returns whether the change is allowed (always).
    bool UpDown2ChangingEx(int newValue);
    bool UpDown3ChangingEx(int newValue);

    // True when the bulletin of this EEW field list may be posted. tempLog,
    // when set, receives the value that is not a number.
    bool CheckSendCondition(const TFieldList& list, const TTempLogWriter& tempLog = {}) const;

    // Called after every change of the page's state.
    void SetOnChange(std::function<void()> onChange) { FOnChange = std::move(onChange); }

    // p / 2 with one digit after the decimal point ("%1.1f"): 7 gives "3.5".
    static std::string FormatThreshold(int position);

private:
    void ShowSet(const TConditionSet& set, bool enableGroup);
    void SetUpDown2(int position);
    void SetUpDown3(int position);
    void Changed();

    TConditionSet FSelf;
    TConditionSet FSenvik;
    bool FCheckBox6 = false;
    bool FSenvikPopupCon = false;
    // The controls start in their design state.
    bool FRadioButton9 = false;
    bool FRadioButton12 = false;
    bool FCheckBox13 = false;
    bool FCheckBox14 = true;
    int FUpDown2 = 0;
    int FUpDown3 = 4;
    std::string FEdit8 = "0";
    std::string FEdit7 = "4";
    bool FGroupBox14Enabled = true;
    std::function<void()> FOnChange;
};

} // namespace tobrel
