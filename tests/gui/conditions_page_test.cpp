/*
 * Tests the send-conditions page against the TSendConditions and TBulletinOptions models it is
 * built on. Changes in the model show on the page at once, such as switching to the sibling's set
 * or new sibling thresholds. Clicks, up-down steps and arrow keys on the page are written back to
 * the model. Stored thresholds are twice the shown value: Mag 12 shows as 6.0 and Shindo 7 as 3.5,
 * and each step moves 0.5.
 */
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QtTest>

#include "bulletin/bulletin_options.h"
#include "bulletin/send_conditions.h"
#include "options/conditions_page.h"
#include "options/up_down.h"

using namespace tobrel;

namespace {

// The state the settings leave on a first start: both sets at their defaults
// and the sibling's set shown.
void StartLikeFirstRun(TSendConditions& conditions) {
    // true selects the sibling's set, which the page then shows locked.
    conditions.SelectConditionMode(true);
    // Pushes the sibling's thresholds to the page.
    conditions.SetSenvikPopupCondition();
}

} // namespace

class TConditionsPageTest : public QObject {
    Q_OBJECT

private slots:
    // Captions, read-only value boxes and up-down limits, then the state before any settings are
    // applied.
    void CaptionsAndDesignState() {
        TSendConditions conditions;
        TBulletinOptions options;
        TConditionsPage page(conditions, options);
        QCOMPARE(page.CheckBox6->text(), QStringLiteral("EEW送信条件を指定する"));
        QCOMPARE(page.CheckBox7->text(), QStringLiteral("Output temporary data to \"Temp.log\""));
        QCOMPARE(page.RadioButton11->text(), QStringLiteral("独自に設定する"));
        QCOMPARE(page.RadioButton12->text(),
                 QStringLiteral("Senvikのポップアップ条件を使用する"));
        QCOMPARE(page.GroupBox14->title(), QStringLiteral("送信条件"));
        QCOMPARE(page.RadioButton9->text(), QStringLiteral("警報の発令時のみ"));
        QCOMPARE(page.RadioButton10->text(), QStringLiteral("以下の条件で"));
        QCOMPARE(page.CheckBox13->text(), QStringLiteral("マグニチュード"));
        QCOMPARE(page.CheckBox14->text(), QStringLiteral("現在地予想震度"));
        QCOMPARE(page.Label19->text(), QStringLiteral("or"));
        QVERIFY(page.Label19->font().bold());
        QVERIFY(page.Edit8->isReadOnly());
        QVERIFY(page.Edit7->isReadOnly());
        // Limits are in stored units: 18 is 9.0 and 14 is 7.0.
        QCOMPARE(page.UpDown2->Max(), 18);
        QCOMPARE(page.UpDown3->Max(), 14);

        // Design state before the settings have been applied.
        QVERIFY(!page.CheckBox6->isChecked());
        QVERIFY(page.RadioButton11->isChecked());
        QVERIFY(page.RadioButton10->isChecked());
        QVERIFY(!page.CheckBox13->isChecked());
        QVERIFY(page.CheckBox14->isChecked());
        // Design texts are raw, not yet in the one-decimal form that applied settings give.
        QCOMPARE(page.Edit8->text(), QStringLiteral("0"));
        QCOMPARE(page.Edit7->text(), QStringLiteral("4"));
        QVERIFY(page.GroupBox14->isEnabled());
    }

    // After the first-start settings the page shows the sibling's 5.0 and 3.5 with the group
    // disabled.
    void FirstStartShowsSiblingSetLocked() {
        TSendConditions conditions;
        TBulletinOptions options;
        TConditionsPage page(conditions, options);
        StartLikeFirstRun(conditions);
        QVERIFY(page.RadioButton12->isChecked());
        QVERIFY(!page.RadioButton11->isChecked());
        QVERIFY(page.RadioButton10->isChecked());
        QVERIFY(!page.CheckBox13->isChecked());
        QVERIFY(page.CheckBox14->isChecked());
        QCOMPARE(page.Edit8->text(), QStringLiteral("5.0"));
        QCOMPARE(page.Edit7->text(), QStringLiteral("3.5"));
        QVERIFY(!page.GroupBox14->isEnabled());
    }

    void OwnSetFollowsTheControls() {
        TSendConditions conditions;
        TBulletinOptions options;
        TConditionsPage page(conditions, options);
        StartLikeFirstRun(conditions);

        // Choosing the own set enables the group and clears the sibling flag.
        QTest::mouseClick(page.RadioButton11, Qt::LeftButton);
        QVERIFY(page.GroupBox14->isEnabled());
        QVERIFY(!conditions.SenvikPopupCon());

        page.UpDown2->StepUp();
        page.UpDown2->StepUp();
        // Two steps up from 5.0 give 5.5, then 6.0, stored as 12.
        QCOMPARE(page.Edit8->text(), QStringLiteral("6.0"));
        QCOMPARE(conditions.Self().Mag, 12);
        page.UpDown3->StepDown();
        QCOMPARE(page.Edit7->text(), QStringLiteral("3.0"));
        // One step down from 3.5 gives 3.0, stored as 6.
        QCOMPARE(conditions.Self().Shindo, 6);
        // The arrow keys in the value boxes step as the buttons do.
        QTest::keyClick(page.Edit7, Qt::Key_Up);
        QCOMPARE(page.Edit7->text(), QStringLiteral("3.5"));
        QTest::keyClick(page.Edit8, Qt::Key_Down);
        QCOMPARE(page.Edit8->text(), QStringLiteral("5.5"));
        QTest::keyClick(page.Edit8, Qt::Key_Up);
        // Edit8 went down to 5.5 and back to 6.0, still 12; Edit7 went up to 3.5, now 7.
        QCOMPARE(conditions.Self().Mag, 12);
        QCOMPARE(conditions.Self().Shindo, 7);
        // Returns Edit7 to 3.0, the value checked after coming back from the sibling set.
        QTest::keyClick(page.Edit7, Qt::Key_Down);

        // The two send modes exclude each other and map to Keiho.
        QTest::mouseClick(page.RadioButton9, Qt::LeftButton);
        QVERIFY(conditions.Self().Keiho);
        QVERIFY(!page.RadioButton10->isChecked());
        QTest::mouseClick(page.RadioButton10, Qt::LeftButton);
        QVERIFY(!conditions.Self().Keiho);

        // Away to the sibling's set and back: the own values come back.
        QTest::mouseClick(page.RadioButton12, Qt::LeftButton);
        // The sibling's 5.0 replaces the own 6.0 while the sibling set is shown.
        QCOMPARE(page.Edit8->text(), QStringLiteral("5.0"));
        QVERIFY(!page.GroupBox14->isEnabled());
        QTest::mouseClick(page.RadioButton11, Qt::LeftButton);
        QCOMPARE(page.Edit8->text(), QStringLiteral("6.0"));
        QCOMPARE(page.Edit7->text(), QStringLiteral("3.0"));
    }

    // Sibling updates redraw the page but leave the own set at its first-start 10, shown as 5.0.
    void SiblingConditionsShowAtOnce() {
        TSendConditions conditions;
        TBulletinOptions options;
        TConditionsPage page(conditions, options);
        StartLikeFirstRun(conditions);

        // What the sibling link does when new popup conditions arrive.
        conditions.Senvik().Mag = 8;
        conditions.Senvik().MagEnabled = true;
        conditions.SetSenvikPopupCondition();
        // Stored 8 shows as 4.0, and MagEnabled ticks the magnitude box.
        QCOMPARE(page.Edit8->text(), QStringLiteral("4.0"));
        QVERIFY(page.CheckBox13->isChecked());
        QCOMPARE(conditions.Self().Mag, 10);

        // A threshold beyond the up-down's range is still shown as sent.
        conditions.Senvik().Mag = 30;
        conditions.SetSenvikPopupCondition();
        QCOMPARE(page.Edit8->text(), QStringLiteral("15.0"));
        // Stored 30 shows as 15.0, though the up-down stops at its maximum of 18.
        QCOMPARE(page.UpDown2->Position(), 18);
    }

    // Both switches write straight to their models; CheckBox7 is checked both ways.
    void SwitchesReachTheModels() {
        TSendConditions conditions;
        TBulletinOptions options;
        TConditionsPage page(conditions, options);
        QTest::mouseClick(page.CheckBox6, Qt::LeftButton);
        QVERIFY(conditions.CheckBox6());
        QTest::mouseClick(page.CheckBox7, Qt::LeftButton);
        QVERIFY(options.CheckBox7);
        QTest::mouseClick(page.CheckBox7, Qt::LeftButton);
        QVERIFY(!options.CheckBox7);
    }
};

QTEST_MAIN(TConditionsPageTest)
#include "conditions_page_test.moc"
