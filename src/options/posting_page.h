#pragma once

// The "投稿設定" page (TabSheet7). At the top, what holds for every account
// unless the account says otherwise: the posting policy's switches, the
// daily limit and today's count of bulletin posts. Below, the list of
// accounts (X, then Misskey, Mastodon and Bluesky with their further
// accounts: service, account, on or off, a one-line summary of the rules),
// with "追加", "削除" and "例", and beside it the chosen account's settings
// (for X the API its posts go through) and its rules. Every click goes into
// the settings at once; Refresh shows them again. The program calls Refresh
// after reading the settings and whenever the posting policy has counted a
// post; the page also refreshes itself when it is shown, so the count is
// today's after midnight.

#include <functional>
#include <string>
#include <vector>

#include <QWidget>

#include "common/date_time.h"
#include "posting/posting_settings.h"
#include "rules/rules_example.h"
#include "services/destination_set.h"
#include "services/x/x_destination.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tobrel {

class TAccountEditor;
class TRulesEditor;

class TPostingPage : public QWidget {
public:
    // The posts of the sample sequence and where each account's rules let
    // them go (the "例"), for the accounts given.
    using TExample =
        std::function<std::vector<TExamplePost>(const std::vector<TExampleAccount>& accounts)>;

    TPostingPage(TPostingSettings& settings, TDestinationSet& destinations,
                 TClock clock = SystemClock(), QWidget* parent = nullptr);

    // Shows the settings, today's count and the list again; the chosen
    // account's boxes keep what is typed in them.
    void Refresh();
    // The same after the accounts were replaced (the settings read): the
    // chosen account's boxes too.
    void RefreshAccounts();
    // Called after each change of an account (its switch, its settings, its
    // rules, an account added or taken away).
    void SetChanged(std::function<void()> changed) { FChanged = std::move(changed); }
    void SetExample(TExample example) { FExample = std::move(example); }
    // Called after the choice of X's API changed.
    void SetApiChanged(std::function<void()> changed) { FApiChanged = std::move(changed); }
    // An account's posts of the day ("X", "Misskey.2"), shown beside its limit.
    void SetTodayCount(std::function<int(const std::string& name)> count) {
        FTodayCount = std::move(count);
    }
    // Shows an account's settings ("X", "Misskey.2").
    void ChooseAccount(const std::string& name);
    const std::string& ChosenAccount() const { return FChosen; }
    // The row of an account in the list; null when there is none.
    QTreeWidgetItem* AccountRow(const std::string& name) const;

    QGroupBox* GlobalBox;        // "すべての投稿先に共通"
    QCheckBox* CheckBox15;       // "変化のあった報だけ投稿する"
    QCheckBox* CheckBox16;       // "同じ地震の続報は返信としてつなげる"
    QLabel* Label20;             // "1日の投稿上限"
    QSpinBox* SpinEdit1;         // the daily limit; 0 shows "なし"
    QLabel* Label21;             // "本日の投稿: n 件"

    QTreeWidget* AccountList;    // 投稿先, アカウント, 有効, 条件
    QToolButton* AddAccountButton; // "追加": a menu of the services
    QMenu* AddAccountMenu;
    QPushButton* RemoveAccountButton; // "削除": further accounts only
    QPushButton* ExampleButton;  // "例"

    QGroupBox* GroupBox15;       // "X (Twitter)": shown while X is chosen
    QRadioButton* RadioButton13; // "API v1.1"
    QRadioButton* RadioButton14; // "API v2"
    QLabel* ApiV11Note;          // why v1.1 posts carry no picture description
    QLabel* ApiV2Note;           // why new settings start on v2
    TAccountEditor* AccountEditor; // shown while a further account is chosen
    TRulesEditor* RulesEditor;   // the chosen account's rules

    // The largest daily limit the spin box offers.
    static constexpr int SpinEdit1Max = 9999;

    void AddAccount(const std::string& service);
    void RemoveAccountClick();
    void ExampleClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void RadioButton13Click();
    void RadioButton14Click();
    void CheckBox15Click(bool checked);
    void CheckBox16Click(bool checked);
    void SpinEdit1Change(int value);
    // The list of accounts anew, the chosen one still chosen.
    void FillList();
    // The texts of every row, as the settings and accounts hold them now.
    void UpdateRows();
    void RowChanged(QTreeWidgetItem* item);
    void AccountChanged();
    std::vector<TExampleAccount> ExampleAccounts() const;

    TPostingSettings& FSettings;
    TDestinationSet& FDestinations;
    TClock FClock;
    std::function<void()> FChanged;
    TExample FExample;
    std::function<void()> FApiChanged;
    std::function<int(const std::string& name)> FTodayCount;
    std::string FChosen = XDestinationName;
    bool FFilling = false;
};

} // namespace tobrel
