/*
 * Checks TPostingPage and its child editors by driving the widgets and reading back both the
 * widget texts and the TPostingSettings and TDestinationSet given to the page. Edits flow from the
 * widgets into the settings and the set, while Refresh and show flow the other way; SetChanged
 * counts each edit. Each slot builds its own settings, empty destination set and page. All pages
 * read their clock from FNow, which one slot moves past midnight and later slots keep. The area
 * picker and the example's computation are replaced with lambdas, and the modal example dialog is
 * closed from a zero-delay timer.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include "common/date_time.h"
#include "options/account_editor.h"
#include "options/area_picker.h"
#include "options/posting_page.h"
#include "options/rules_editor.h"
#include "options/rules_example_dialog.h"
#include "posting/posting_settings.h"
#include "rules/rule_keys.h"

using namespace tobrel;

namespace {

// Columns of AccountList, in the page's order: the name, the account text, the enabled check box
// and the rules summary.
enum { colName, colAccount, colEnabled, colRules };

// Texts of one column over the top-level rows, in list order. A list with no rows gives an empty
// list.
QStringList Column(const QTreeWidget* list, int column) {
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(column);
    return texts;
}

} // namespace

class TPostingPageTest : public QObject {
    Q_OBJECT

private:
    // Just before midnight, so that one slot can move "today" to the next day by changing this
    // field alone.
    TDateTime FNow = EncodeDateTime(2026, 12, 13, 23, 59, 30);
    // The clock captures this and reads FNow on every call, so a page sees a changed FNow without
    // being rebuilt.
    TClock Clock() {
        return [this] { return FNow; };
    }

private slots:
    void CaptionsAndTheDefaults() {
        TPostingSettings settings;
        TDestinationSet set({});
        TPostingPage page(settings, set, Clock());
        QCOMPARE(page.objectName(), QStringLiteral("TabSheet7"));
        QCOMPARE(page.GroupBox15->title(), QStringLiteral("X (Twitter)"));
        QCOMPARE(page.RadioButton13->text(), QStringLiteral("API v1.1"));
        QCOMPARE(page.RadioButton14->text(), QStringLiteral("API v2"));
        // Said beside the choice: v1.1 cannot describe a picture.
        QVERIFY(page.ApiV11Note->text().contains(QStringLiteral("画像の説明")));
        // Both notes sit inside the X group, so they hide along with it.
        QCOMPARE(page.ApiV11Note->parentWidget(), page.GroupBox15);
        // And in one line why new settings start on v2.
        QVERIFY(page.ApiV2Note->text().contains(QStringLiteral("v2")));
        QCOMPARE(page.ApiV2Note->parentWidget(), page.GroupBox15);
        QCOMPARE(page.CheckBox15->text(), QStringLiteral("変化のあった報だけ投稿する"));
        QCOMPARE(page.CheckBox16->text(), QStringLiteral("同じ地震の続報は返信としてつなげる"));
        QCOMPARE(page.Label20->text(), QStringLiteral("1日の投稿上限"));
        QVERIFY(page.RadioButton13->isChecked());
        QVERIFY(!page.CheckBox15->isChecked());
        QVERIFY(!page.CheckBox16->isChecked());
        // A limit of 0 is shown as the special text なし.
        QCOMPARE(page.SpinEdit1->text(), QStringLiteral("なし"));
        QCOMPARE(page.Label21->text(), QStringLiteral("本日の投稿: 0 件"));
        // The list: X first, then the first account of each service.
        QCOMPARE(Column(page.AccountList, colName),
                 QStringList({"X", "Misskey", "Mastodon", "Bluesky", "Discord", "Telegram",
                              "Webhook"}));
        // Seven rows, and no account has any rules yet.
        QCOMPARE(Column(page.AccountList, colRules), QStringList(7, QStringLiteral("すべて")));
        // An account is told by its handle, chat or address; a webhook's
        // address, its secret, by its server alone.
        TDestinationAccounts accounts = set.Accounts();
        // These values are set on a copy, and SetAccounts followed by Refresh makes the page
        // re-read them.
        accounts.Find("Discord")->Values["WebhookUrl"] = "https://discord.com/api/webhooks/1/tok-en";
        accounts.Find("Telegram")->Values["ChatId"] = "-1001234567890";
        accounts.Find("Webhook")->Values["Url"] = "https://home.example:8443/hooks/quakes";
        accounts.Find("Bluesky")->Values["Handle"] = "quakes.example.com";
        set.SetAccounts(accounts);
        page.Refresh();
        // mid(4) skips the rows for X, Misskey, Mastodon and Bluesky. The remaining rows show the
        // webhook's host and port only, with the path dropped.
        QCOMPARE(Column(page.AccountList, colAccount).mid(4),
                 QStringList({"discord.com", "-1001234567890", "home.example:8443"}));
        QCOMPARE(page.AccountRow("Bluesky")->text(colAccount), QStringLiteral("@quakes.example.com"));
        QCOMPARE(page.AccountList->topLevelItem(0)->checkState(colEnabled), Qt::Checked);
        QCOMPARE(page.AccountList->topLevelItem(1)->checkState(colEnabled), Qt::Unchecked);
        QCOMPARE(page.ChosenAccount(), std::string("X"));
        QVERIFY(!page.GroupBox15->isHidden());
        QVERIFY(page.AccountEditor->isHidden());
        // X is chosen at the start, so its group is shown and the account editor is hidden. The
        // remove button is off because X cannot be removed.
        QVERIFY(!page.RemoveAccountButton->isEnabled());
        QStringList services;
        for (const QAction* action : page.AddAccountMenu->actions())
            services << action->text();
        // One entry per service other than X, in list order.
        QCOMPARE(services, QStringList({"Misskey のアカウント", "Mastodon のアカウント",
                                        "Bluesky のアカウント", "Discord のアカウント",
                                        "Telegram のアカウント", "Webhook のアカウント"}));
    }

    void ClicksGoIntoTheSettings() {
        TPostingSettings settings;
        TDestinationSet set({});
        TPostingPage page(settings, set, Clock());
        page.show();
        page.RadioButton14->click();
        QCOMPARE(settings.TwitterApi, TTwitterApi::V2);
        // A click writes the choice at once and also updates the account text in X's row.
        QCOMPARE(page.AccountList->topLevelItem(0)->text(colAccount), QStringLiteral("API v2"));
        page.RadioButton13->click();
        QCOMPARE(settings.TwitterApi, TTwitterApi::V11);
        page.CheckBox15->click();
        QVERIFY(settings.SignificantOnly);
        page.CheckBox16->click();
        QVERIFY(settings.ReplyChain);
        page.CheckBox16->click();
        QVERIFY(!settings.ReplyChain);

        // Typed and stepped; below 0 there is nothing, 0 reads "なし" again.
        page.SpinEdit1->setFocus();
        // With the text selected, typing "20" replaces it instead of appending to it.
        page.SpinEdit1->selectAll();
        QTest::keyClicks(page.SpinEdit1, QStringLiteral("20"));
        QCOMPARE(settings.DailyLimit, 20);
        QTest::keyClick(page.SpinEdit1, Qt::Key_Up);
        QCOMPARE(settings.DailyLimit, 21);
        page.SpinEdit1->setValue(1);
        // From 1, the first Down goes to 0 and the second stays at 0, the minimum.
        QTest::keyClick(page.SpinEdit1, Qt::Key_Down);
        QTest::keyClick(page.SpinEdit1, Qt::Key_Down);
        QCOMPARE(settings.DailyLimit, 0);
        QCOMPARE(page.SpinEdit1->text(), QStringLiteral("なし"));

        // X is switched off and on in the list, like every account.
        int changes = 0;
        // The counter is set only now, so only the two check changes below count, giving 2.
        page.SetChanged([&changes] { ++changes; });
        page.AccountList->topLevelItem(0)->setCheckState(colEnabled, Qt::Unchecked);
        QVERIFY(!settings.TwitterEnabled);
        page.AccountRow("Mastodon")->setCheckState(colEnabled, Qt::Checked);
        QVERIFY(set.Accounts().Find("Mastodon")->Enabled);
        QCOMPARE(changes, 2);
    }

    void RefreshShowsTheSettingsAndTodaysCountOnly() {
        TPostingSettings settings;
        TDestinationSet set({});
        TPostingPage page(settings, set, Clock());
        settings.TwitterApi = TTwitterApi::V2;
        settings.SignificantOnly = true;
        settings.ReplyChain = true;
        settings.DailyLimit = 30;
        // This is FNow's date, so the 12 stored posts count as today's.
        settings.PostedDate = "20261213";
        settings.PostedCount = 12;
        page.Refresh();
        QVERIFY(page.RadioButton14->isChecked());
        QVERIFY(page.CheckBox15->isChecked());
        QVERIFY(page.CheckBox16->isChecked());
        QCOMPARE(page.SpinEdit1->text(), QStringLiteral("30"));
        QCOMPARE(page.Label21->text(), QStringLiteral("本日の投稿: 12 件"));

        // Past midnight the stored count is yesterday's; showing the page
        // is enough to see it.
        FNow = EncodeDateTime(2026, 12, 14, 0, 0, 1);
        page.show();
        QCOMPARE(page.Label21->text(), QStringLiteral("本日の投稿: 0 件"));
        // Showing changed nothing in the settings.
        QCOMPARE(settings.DailyLimit, 30);
        QCOMPARE(settings.PostedCount, 12);
    }

    // Accounts are added per service with the lowest free number, chosen
    // at once, and taken away again; the first of a service stays.
    void AccountsAddedAndTakenAway() {
        TPostingSettings settings;
        TDestinationSet set({});
        TPostingPage page(settings, set, Clock());
        int changes = 0;
        page.SetChanged([&changes] { ++changes; });
        // Each add names the account Service.N with the lowest free N, places it after that
        // service's rows and chooses it. The four adds make four changes.
        page.AddAccount("Misskey");
        page.AddAccount("Misskey");
        page.AddAccount("Bluesky");
        page.AddAccount("Telegram");
        QCOMPARE(Column(page.AccountList, colName),
                 QStringList({"X", "Misskey", "Misskey.2", "Misskey.3", "Mastodon", "Bluesky",
                              "Bluesky.2", "Discord", "Telegram", "Telegram.2", "Webhook"}));
        QCOMPARE(page.ChosenAccount(), std::string("Telegram.2"));
        QVERIFY(page.GroupBox15->isHidden());
        QVERIFY(!page.AccountEditor->isHidden());
        QCOMPARE(page.AccountEditor->AccountName(), std::string("Telegram.2"));
        QCOMPARE(page.AccountList->currentItem(), page.AccountRow("Telegram.2"));
        QCOMPARE(changes, 4);

        page.AccountList->setCurrentItem(page.AccountRow("Misskey.2"));
        QCOMPARE(page.AccountEditor->AccountName(), std::string("Misskey.2"));
        QVERIFY(page.RemoveAccountButton->isEnabled());
        // Removing the chosen account leaves X chosen.
        page.RemoveAccountButton->click();
        QVERIFY(!set.Accounts().Find("Misskey.2"));
        QVERIFY(!page.AccountRow("Misskey.2"));
        QCOMPARE(page.ChosenAccount(), std::string("X"));
        page.ChooseAccount("Misskey");
        // The first account of a service cannot be removed.
        QVERIFY(!page.RemoveAccountButton->isEnabled());
        // The freed number 2 is used again, even though Misskey.3 exists. Six changes in all: four
        // adds, one removal and this add.
        page.AddAccount("Misskey");
        QCOMPARE(page.ChosenAccount(), std::string("Misskey.2"));
        QCOMPARE(changes, 6);
    }

    // The rules shown are the chosen account's: X's go into the posting
    // settings, another account's into its own; the list's summary follows.
    void RulesAreEditedWithTheirAccount() {
        TPostingSettings settings;
        TDestinationSet set({});
        TPostingPage page(settings, set, Clock());
        TRulesEditor& rules = *page.RulesEditor;
        // One box per post kind. Indices 4 and 7 are checked by their captions.
        QCOMPARE(rules.KindBoxes.size(), std::size_t{8});
        QCOMPARE(rules.KindBoxes[4]->text(), QStringLiteral("津波情報"));
        QCOMPARE(rules.KindBoxes[7]->text(), QStringLiteral("南海トラフ地震に関連する情報"));
        int changes = 0;
        page.SetChanged([&changes] { ++changes; });

        // Index 4 is 震度4以上. X's rules live in settings.XRules, and X's summary follows them.
        rules.MinIntensityBox->setCurrentIndex(4); // 震度4以上
        QVERIFY(settings.XRules.MinIntensity == 4);
        QCOMPARE(page.AccountRow("X")->text(colRules), QStringLiteral("震度4以上"));

        page.AddAccount("Misskey");
        // After the add, the editor shows the new account's rules, which start at index 0.
        QCOMPARE(rules.MinIntensityBox->currentIndex(), 0);
        // The lambda stands in for the picking dialog. AreasButton calls it and stores what it
        // returns.
        rules.SetAreaPick([](const TAccountRules&) {
            TAccountRules picked;
            picked.Prefectures = {"神奈川県"};
            return std::optional<TAccountRules>(picked);
        });
        rules.AreasButton->click();
        rules.MinIntensityBox->setCurrentIndex(4);
        // Unticking six of the eight kinds leaves 地震情報 and 津波情報.
        for (std::size_t i : {0, 1, 2, 5, 6, 7})
            rules.KindBoxes[i]->click(); // 予報, 警報, 強震モニタ, 津波の観測, 長周期, 南海トラフ off
        QVERIFY(rules.KindBoxes[3]->isEnabled());
        rules.KindBoxes[3]->click(); // 地震情報 off: 津波情報 is the last one left
        QVERIFY(!rules.KindBoxes[4]->isEnabled());
        rules.KindBoxes[3]->click();
        const TAccountRules& stored = set.Accounts().Find("Misskey.2")->Rules;
        QCOMPARE(stored.Prefectures, std::vector<std::string>{"神奈川県"});
        QVERIFY(stored.MinIntensity == 4);
        QCOMPARE(page.AccountRow("Misskey.2")->text(colRules),
                 QStringLiteral("神奈川県・震度4以上・地震情報と津波"));
        QCOMPARE(rules.AreasLabel->text(), QStringLiteral("神奈川県"));
        // Its own limit, and the magnitude.
        rules.DailyLimitCheck->click();
        rules.DailyLimitSpin->setValue(5);
        rules.MinMagnitudeCheck->click();
        rules.MinMagnitudeSpin->setValue(6.5);
        rules.SignificantOnlyBox->setCurrentIndex(2);
        QVERIFY(set.Accounts().Find("Misskey.2")->Rules.DailyLimit == 5);
        // The magnitude is stored in tenths: 6.5 becomes 65. Index 2 of SignificantOnlyBox stores
        // false.
        QVERIFY(set.Accounts().Find("Misskey.2")->Rules.MinMagnitude == 65);
        QVERIFY(set.Accounts().Find("Misskey.2")->Rules.SignificantOnly == false);
        QVERIFY2(settings.XRules.MinIntensity == 4, "X's rules stay X's");
        QVERIFY(changes > 0);

        // Back to X: its rules again.
        page.ChooseAccount("X");
        // The editor is reloaded from XRules, which never got a magnitude.
        QCOMPARE(rules.MinIntensityBox->currentIndex(), 4);
        QVERIFY(!rules.MinMagnitudeCheck->isChecked());
    }

    // An account whose Areas could not be read (神奈川 for 神奈川県) is off;
    // the list and its rules say why, until areas are picked anew.
    void AnUnreadRuleShowsWhyTheAccountPostsNothing() {
        TPostingSettings settings;
        TDestinationSet set({});
        TDestinationAccounts accounts = set.Accounts();
        TAccount& misskey = accounts.Add("Misskey");
        std::string problem;
        // SetRule rejects the short name and returns false, leaving the rules unreadable. The
        // account is made before the page exists.
        QVERIFY(!SetRule(misskey.Rules, "Areas", "神奈川", problem));
        set.SetAccounts(accounts);
        TPostingPage page(settings, set, Clock());
        page.ChooseAccount("Misskey.2");
        QTreeWidgetItem* row = page.AccountRow("Misskey.2");
        QCOMPARE(row->text(colRules),
                 QStringLiteral("読めない条件（Areas=神奈川）のため投稿しません"));
        QVERIFY(row->toolTip(colRules).contains(QStringLiteral("神奈川県")));
        TRulesEditor& rules = *page.RulesEditor;
        QVERIFY(!rules.UnreadReason->isHidden());
        QVERIFY(rules.UnreadReason->text().startsWith(QStringLiteral("Areas=神奈川 を読めません")));
        QCOMPARE(rules.AreasLabel->text(), QStringLiteral("読めません: 神奈川"));

        // Another rule changed leaves Areas unread.
        rules.MinIntensityBox->setCurrentIndex(4);
        // A rule set through the editor does not replace the unread Areas value.
        QVERIFY(!set.Accounts().Find("Misskey.2")->Rules.Readable());
        rules.SetAreaPick([](const TAccountRules&) {
            TAccountRules picked;
            picked.Prefectures = {"神奈川県"};
            return std::optional<TAccountRules>(picked);
        });
        // Picking areas anew replaces the unread value. The rules read again, the reason hides,
        // and the summary adds the EEW line for the kinds left as they were.
        rules.AreasButton->click();
        QVERIFY(set.Accounts().Find("Misskey.2")->Rules.Readable());
        QVERIFY(rules.UnreadReason->isHidden());
        QCOMPARE(row->text(colRules),
                 QStringLiteral("神奈川県・震度4以上・緊急地震速報は神奈川県で震度4以上の予想"));
    }

    // The areas are ticked in a tree of prefectures and their areas,
    // narrowed by what is typed; a ticked prefecture stands for its areas.
    void AreasArePickedFromASearchableTree() {
        TAccountRules rules;
        // Code 220 is preset, so the picker must open with it ticked.
        rules.AreaCodes = {220};
        TAreaPicker picker(rules);
        // One top-level row per prefecture. Its children show "name (code)".
        QCOMPARE(picker.AreaTree->topLevelItemCount(), 47);
        QTreeWidgetItem* miyagi = picker.AreaTree->topLevelItem(3);
        QCOMPARE(miyagi->text(0), QStringLiteral("宮城県"));
        QCOMPARE(miyagi->child(0)->text(0), QStringLiteral("宮城県北部 (220)"));
        QCOMPARE(miyagi->child(0)->checkState(0), Qt::Checked);
        // The prefecture holding a preset area is expanded to show it.
        QVERIFY(miyagi->isExpanded());

        // The search hides the areas that do not match, across all prefectures. The loop skips
        // hidden prefectures and collects the areas still shown.
        picker.AreaSearchBox->setText(QStringLiteral("伊豆"));
        QStringList shown;
        for (int i = 0; i < picker.AreaTree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* prefecture = picker.AreaTree->topLevelItem(i);
            if (prefecture->isHidden())
                continue;
            for (int k = 0; k < prefecture->childCount(); ++k)
                if (!prefecture->child(k)->isHidden())
                    shown << prefecture->child(k)->text(0);
        }
        QCOMPARE(shown, QStringList({"伊豆大島 (355)", "静岡県伊豆 (440)"}));
        picker.AreaSearchBox->clear();
        picker.AreaSearchBox->setText(QStringLiteral("神奈川"));
        // Matching a prefecture's name shows its areas as well.
        QTreeWidgetItem* kanagawa = picker.AreaTree->topLevelItem(13);
        QVERIFY(!kanagawa->isHidden());
        QVERIFY(!kanagawa->child(0)->isHidden());
        // Ticking a prefecture ticks and disables its areas. Chosen returns the prefecture instead
        // of those areas, and it keeps 220 even though Miyagi is hidden by the search.
        kanagawa->setCheckState(0, Qt::Checked);
        QCOMPARE(kanagawa->child(1)->checkState(0), Qt::Checked);
        QVERIFY(kanagawa->child(1)->isDisabled());
        TAccountRules chosen = picker.Chosen();
        QCOMPARE(chosen.Prefectures, std::vector<std::string>{"神奈川県"});
        QCOMPARE(chosen.AreaCodes, std::vector<int>{220});
        kanagawa->setCheckState(0, Qt::Unchecked);
        QCOMPARE(kanagawa->child(1)->checkState(0), Qt::Unchecked);
        // Clearing drops every prefecture and area.
        picker.ClearButton->click();
        QVERIFY(!picker.Chosen().HasAreas());
    }

    // "例" shows each post of the sample sequence against each account.
    void TheExampleShowsWhereEachPostGoes() {
        TPostingSettings settings;
        TDestinationSet set({});
        TPostingPage page(settings, set, Clock());
        std::vector<std::string> asked;
        // The lambda replaces the example's computation and records the account names it is asked
        // about. Its one post gives each account a reason (empty for ○) and a text.
        page.SetExample([&asked](const std::vector<TExampleAccount>& accounts) {
            for (const TExampleAccount& account : accounts)
                asked.push_back(account.Name);
            return std::vector<TExamplePost>{{"震度速報",
                                              "【震度速報】…",
                                              {"", "対象地域外", "", ""},
                                              {"【震度速報】全国", "", "【震度速報】宮城県", ""}}};
        });
        // The dialog is modal, so click() blocks. This timer runs inside the dialog's event loop,
        // checks the dialog and rejects it, so the click returns.
        QTimer::singleShot(0, [] {
            auto* dialog = dynamic_cast<TRulesExampleDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            // One column before the accounts, then one per account: 1 + 7 = 8.
            QCOMPARE(dialog->ExampleTable->columnCount(), 8);
            QCOMPARE(dialog->ExampleTable->horizontalHeaderItem(1)->text(), QStringLiteral("X"));
            QCOMPARE(dialog->ExampleTable->item(0, 1)->text(), QStringLiteral("○"));
            QCOMPARE(dialog->ExampleTable->item(0, 2)->text(), QStringLiteral("対象地域外"));
            // Each account's own text beside its ○.
            QCOMPARE(dialog->ExampleTable->item(0, 3)->toolTip(), QStringLiteral("【震度速報】宮城県"));
            dialog->reject();
        });
        page.ExampleButton->click();
        // The accounts are asked about in list order, with X first.
        QCOMPARE(asked, (std::vector<std::string>{"X", "Misskey", "Mastodon", "Bluesky", "Discord",
                                                  "Telegram", "Webhook"}));
    }
};

QTEST_MAIN(TPostingPageTest)
#include "posting_page_test.moc"
