#pragma once

// The "例" of the "投稿設定" page: for the shipped sample sequence (its
// two early warnings, 震度速報, a tsunami advisory, 震源・震度に関する情報
// and the advisory's lifting), the posts the program would make, one row
// each, and for each account whether it would post it ("○") or why not.

#include <vector>

#include <QDialog>

#include "rules/rules_example.h"

class QTableWidget;

namespace tobrel {

class TRulesExampleDialog : public QDialog {
public:
    TRulesExampleDialog(const std::vector<TExamplePost>& posts,
                        const std::vector<std::string>& accounts, QWidget* parent = nullptr);

    QTableWidget* ExampleTable;
};

} // namespace tobrel
