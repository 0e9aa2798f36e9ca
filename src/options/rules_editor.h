#pragma once

// What one account posts, on the "投稿設定" page beside the account's
// settings: the kinds of report, the least intensity and magnitude, the
// areas (picked from a tree of prefectures and their areas) and, for this
// account alone, "変化のあった報だけ", the reply chain and the daily limit,
// each of the last three following the settings for every account unless
// chosen here. Every change goes into the rules at once through the set
// callback; the summary below them reads like the list's. A key of the
// settings that could not be read is shown with what it takes above the
// summary until its rule is changed here.

#include <functional>
#include <optional>
#include <vector>

#include <QGroupBox>

#include "rules/account_rules.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace tobrel {

class TRulesEditor : public QGroupBox {
public:
    using TGet = std::function<TAccountRules()>;
    using TSet = std::function<void(const TAccountRules& rules)>;
    // Asks the user for the areas; nothing when the user cancels.
    using TAreaPick = std::function<std::optional<TAccountRules>(const TAccountRules& rules)>;

    explicit TRulesEditor(QWidget* parent = nullptr);

    // The rules shown and where a change goes; shows them at once.
    void Bind(TGet get, TSet set);
    void Refresh();
    // The area dialog (tests put their own answer in its place).
    void SetAreaPick(TAreaPick pick) { FAreaPick = std::move(pick); }

    std::vector<QCheckBox*> KindBoxes; // in the order of the kind table
    QComboBox* MinIntensityBox;        // "指定なし", "震度1以上" … "震度7以上"
    QCheckBox* MinMagnitudeCheck;      // "マグニチュード"
    QDoubleSpinBox* MinMagnitudeSpin;  // "以上"
    QLabel* AreasLabel;                // the areas chosen, or "全国（指定なし）"
    QPushButton* AreasButton;          // "地域を選ぶ…"
    QComboBox* SignificantOnlyBox;     // 全体の設定に従う / 変化のあった報だけ / すべての報
    QComboBox* ReplyChainBox;          // 全体の設定に従う / 返信としてつなげる / つなげない
    QCheckBox* DailyLimitCheck;        // "この投稿先の1日の上限"
    QSpinBox* DailyLimitSpin;          // 0 shows "なし"
    QLabel* TodayLabel;                // "本日: n 件", the account's posts today
    QLabel* UnreadReason;              // the keys that could not be read; hidden without
    QLabel* Summary;

    // Shows the account's posts of the day beside its limit.
    void ShowTodayCount(int count);

    void AreasButtonClick();

private:
    // Takes the controls into the rules and hands them on.
    void Store();

    TGet FGet;
    TSet FSet;
    TAreaPick FAreaPick;
    bool FRefreshing = false;
};

} // namespace tobrel
