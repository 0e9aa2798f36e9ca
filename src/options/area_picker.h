#pragma once

// The "地域を選ぶ" dialog of an account's rules: the prefectures, each with
// JMA's areas in it, as a tree to tick, and a search box that narrows the
// tree to the prefectures and areas whose name has every word typed (or
// whose code starts so). A ticked prefecture stands for all its areas, so
// they show ticked and cannot be ticked one by one.

#include <optional>

#include <QDialog>

#include "rules/account_rules.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tobrel {

class TAreaPicker : public QDialog {
public:
    TAreaPicker(const TAccountRules& rules, QWidget* parent = nullptr);

    // The areas ticked, as rules (only their areas are set).
    TAccountRules Chosen() const;
    // Shows the dialog; the areas ticked, or nothing when it was cancelled.
    static std::optional<TAccountRules> Pick(QWidget* parent, const TAccountRules& rules);

    QLineEdit* AreaSearchBox;
    QTreeWidget* AreaTree;
    QPushButton* ClearButton; // "すべて外す"

private:
    void Filter(const QString& query);
    void ItemChanged(QTreeWidgetItem* item);
    // Areas of a ticked prefecture show ticked and cannot be ticked.
    void FollowPrefecture(QTreeWidgetItem* prefecture);

    bool FUpdating = false;
};

} // namespace tobrel
