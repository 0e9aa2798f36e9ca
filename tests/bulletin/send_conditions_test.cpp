/*
 * Tests TSendConditions, which keeps two condition sets: an own set that the page can edit, and a
 * set received from the sibling that the page only shows. SelectConditionMode and the radio-button
 * clicks choose which set is in use, and the Set…PopupCondition calls copy a set's values to the
 * page's controls. CheckSendCondition tests a bulletin's magnitude, intensity or warning against
 * the chosen set. A threshold is stored as an integer step and shown as half of it, so 10 is shown
 * as "5.0". The tests cover first-start values, the threshold rules, switching between sets,
 * values beyond the limits, and change notices.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bulletin/send_conditions.h"

namespace tobrel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds only the three items the checks read; the warning defaults to "-".
TFieldList Bulletin(const std::string& magnitude, const std::string& intensity,
                    const std::string& warning = "-") {
    TFieldList list;
    list.Add("マグニチュード", magnitude);
    list.Add("現在地の予想震度", intensity);
    list.Add("現在地の警報", warning);
    return list;
}

// The page as a first start without settings leaves it: both sets at their
// defaults, the sibling's set in use.
TSendConditions FirstStart() {
    // Selects the sibling set first, then shows its values on the page.
    TSendConditions conditions;
    conditions.SelectConditionMode(true);
    conditions.SetSenvikPopupCondition();
    return conditions;
}

// Puts the same set in both places, so whichever is shown, the page holds these values.
TSendConditions OwnSet(const TConditionSet& set) {
    TSendConditions conditions;
    conditions.Self() = set;
    conditions.Senvik() = set;
    conditions.SelectConditionMode(false);
    conditions.SetSelfPopupCondition();
    return conditions;
}

TEST(SendConditions, FirstStartShowsTheSiblingsDefaults) {
    const TSendConditions c = FirstStart();
    EXPECT_TRUE(c.RadioButton12());
    EXPECT_FALSE(c.RadioButton11());
    EXPECT_TRUE(c.RadioButton10());
    EXPECT_FALSE(c.CheckBox13());
    EXPECT_TRUE(c.CheckBox14());
    EXPECT_EQ(c.Edit8(), "5.0");
    EXPECT_EQ(c.Edit7(), "3.5");
    EXPECT_FALSE(c.GroupBox14Enabled());
    EXPECT_FALSE(c.CheckBox6());
    EXPECT_TRUE(c.SenvikPopupCon());
    // The sample bulletin (M5.1, intensity 1.8) fails; with the magnitude test
    // on as well it passes.
    EXPECT_FALSE(c.CheckSendCondition(Bulletin("5.1", "1.8")));
    TConditionSet withMagnitude;
    withMagnitude.MagEnabled = true;
    EXPECT_TRUE(OwnSet(withMagnitude).CheckSendCondition(Bulletin("5.1", "1.8")));
}

// The braces give, in order, a flag left false, Mag, Shindo, MagEnabled and ShindoEnabled. Mag 10
// stands for magnitude 5.0 and Shindo 7 for intensity 3.5, each compared with "at least". Mag 18
// gives 9.0 and Shindo 14 gives 7.0.
TEST(SendConditions, ThresholdTable) {
    struct TCase {
        bool magOn;
        int mag;
        bool shindoOn;
        int shindo;
        std::string magnitude, intensity;
        bool passes;
    };
    const TCase cases[] = {
        {true, 10, false, 7, "5.0", "0", true},   // "at least": equal passes
        {true, 10, false, 7, "4.9", "9", false},  // intensity test off
        {false, 10, true, 7, "1", "3.5", true},
        {false, 10, true, 7, "9", "3.4", false},  // magnitude test off
        {true, 10, true, 7, "4.9", "3.5", true},  // joined by "or"
        {false, 10, false, 7, "9", "7", false},   // neither test on: every bulletin fails
        {true, 10, false, 7, "5.1", "-", false},  // both must be numbers
        {true, 10, true, 7, "", "7", false},
        {true, 0, true, 0, "abc", "1", false},
        {true, 18, false, 0, "9.0", "0", true},
        {false, 0, true, 14, "0", "7", true},
    };
    for (const TCase& c : cases) {
        TConditionSet set{false, c.mag, c.shindo, c.magOn, c.shindoOn};
        EXPECT_EQ(OwnSet(set).CheckSendCondition(Bulletin(c.magnitude, c.intensity)), c.passes)
            << "M" << c.magnitude << " I" << c.intensity << " mag " << c.magOn << "/" << c.mag
            << " shindo " << c.shindoOn << "/" << c.shindo;
    }
}

// With Keiho set, only the warning item counts, so an empty list fails as well.
TEST(SendConditions, WarningOnlyLooksAtTheWarningAlone) {
    TConditionSet set;
    set.Keiho = true;
    set.MagEnabled = true;
    const TSendConditions c = OwnSet(set);
    EXPECT_TRUE(c.RadioButton9());
    EXPECT_TRUE(c.CheckSendCondition(Bulletin("-", "-", "警報")));
    EXPECT_FALSE(c.CheckSendCondition(Bulletin("9.0", "7", "-")));
    EXPECT_FALSE(c.CheckSendCondition(TFieldList()));
}

// A value that cannot be read is written to the trace as name:value, and the check fails.
TEST(SendConditions, ValuesThatAreNotNumbersGoToTheTrace) {
    const TSendConditions c = OwnSet(TConditionSet{});
    std::vector<std::string> trace;
    const TTempLogWriter writer = [&](const std::string& text) { trace.push_back(text); };
    EXPECT_FALSE(c.CheckSendCondition(Bulletin("M?", "1"), writer));
    EXPECT_FALSE(c.CheckSendCondition(Bulletin("5", "-"), writer));
    EXPECT_TRUE(c.CheckSendCondition(Bulletin("5", "4"), writer));
    EXPECT_THAT(trace, ElementsAre("マグニチュード:M?", "現在地の予想震度:-"));
}

// The own set takes each change made on the page. Switching to the sibling shows its Mag 4 as
// "2.0" and greys the box, and switching back brings the own values and controls back.
TEST(SendConditions, OwnSetWritesThroughAndComesBackAfterTheSiblingsSet) {
    TSendConditions c = OwnSet(TConditionSet{});
    EXPECT_TRUE(c.GroupBox14Enabled());
    EXPECT_TRUE(c.UpDown2ChangingEx(12));
    EXPECT_EQ(c.Edit8(), "6.0");
    EXPECT_EQ(c.Self().Mag, 12);
    c.UpDown3ChangingEx(9);
    EXPECT_EQ(c.Edit7(), "4.5");
    c.RadioButton9Click();
    EXPECT_TRUE(c.Self().Keiho);
    c.CheckBox13Click(true);
    EXPECT_TRUE(c.Self().MagEnabled);

    c.Senvik() = TConditionSet{false, 4, 2, false, false};
    c.RadioButton12Click();
    EXPECT_EQ(c.Edit8(), "2.0");
    EXPECT_FALSE(c.GroupBox14Enabled());
    EXPECT_EQ(c.Self().Mag, 12); // the sibling's values stay out of the own set
    EXPECT_EQ(c.Self().Shindo, 9);

    c.RadioButton11Click();
    EXPECT_FALSE(c.SenvikPopupCon());
    EXPECT_EQ(c.Edit8(), "6.0");
    EXPECT_EQ(c.Edit7(), "4.5");
    EXPECT_TRUE(c.RadioButton9());
    EXPECT_TRUE(c.CheckBox13());
    EXPECT_TRUE(c.GroupBox14Enabled());
}

// The sibling's Mag 8 appears as "4.0" at once, while the own set keeps its default of 10. Clicks
// made while the sibling set is shown leave its values unchanged.
TEST(SendConditions, SiblingsNewConditionsShowAtOnceAndLeaveTheOwnSetAlone) {
    TSendConditions c = FirstStart();
    c.Senvik().Mag = 8;
    c.SetSenvikPopupCondition();
    EXPECT_EQ(c.Edit8(), "4.0");
    EXPECT_EQ(c.UpDown2Position(), 8);
    EXPECT_EQ(c.Self().Mag, 10);
    // The page cannot change the sibling's values.
    c.RadioButton9Click();
    c.CheckBox14Click(false);
    EXPECT_FALSE(c.RadioButton9());
    EXPECT_TRUE(c.CheckBox14());
}

// The second click leaves Self as it is now, with Mag 3; the page's values are written to Self
// only on the first switch.
TEST(SendConditions, SwitchingToTheSiblingTwiceTakesTheSnapshotOnce) {
    TSendConditions c = OwnSet(TConditionSet{});
    c.UpDown2ChangingEx(14);
    c.RadioButton12Click();
    c.Self().Mag = 3; // changed behind the page's back, e.g. by a reload
    c.RadioButton12Click();
    EXPECT_EQ(c.Self().Mag, 3);
}

// A sibling Mag of 30 is shown as "15.0" and used as is, while the own up-down rejects 19 and -1
// and keeps the defaults of 10 and 7.
TEST(SendConditions, PositionsBeyondTheLimitsAreShownAndApplied) {
    TSendConditions c = FirstStart();
    c.Senvik().Mag = 30; // from the sibling, 16 bits wide
    c.SetSenvikPopupCondition();
    EXPECT_EQ(c.Edit8(), "15.0");
    EXPECT_EQ(c.UpDown2Position(), 30);
    c.Senvik().MagEnabled = true;
    c.SetSenvikPopupCondition();
    EXPECT_FALSE(c.CheckSendCondition(Bulletin("9.0", "0")));
    EXPECT_TRUE(c.CheckSendCondition(Bulletin("15.0", "0")));
    // The user's up-down stays within its limits.
    TSendConditions own = OwnSet(TConditionSet{});
    own.UpDown2ChangingEx(19);
    own.UpDown3ChangingEx(-1);
    EXPECT_EQ(own.Self().Mag, 10);
    EXPECT_EQ(own.Self().Shindo, 7);
}

// Changing a check box and switching sets both fire OnChange; FormatThreshold halves its step and
// keeps one decimal.
TEST(SendConditions, EveryChangeIsAnnounced) {
    TSendConditions c = OwnSet(TConditionSet{});
    int changes = 0;
    c.SetOnChange([&] { ++changes; });
    c.SetCheckBox6(true);
    EXPECT_GT(changes, 0);
    changes = 0;
    c.RadioButton12Click();
    EXPECT_GT(changes, 0);
    EXPECT_EQ(TSendConditions::FormatThreshold(7), "3.5");
    EXPECT_EQ(TSendConditions::FormatThreshold(0), "0.0");
}

} // namespace
} // namespace tobrel
