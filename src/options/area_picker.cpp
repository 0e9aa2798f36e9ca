/*
 * Builds the area tree from the given rules, keeps each prefecture's areas in step with its tick,
 * narrows the tree to a search and reads the ticks back as rules. Each prefecture is a top-level
 * item whose code role is 0, and each area is its child carrying its area code, so ItemChanged and
 * Chosen tell the two apart by that role alone. FollowPrefecture and the FUpdating guard keep
 * programmatic tick changes from being handled as the user's. Pick runs the dialog modally and
 * returns Chosen only on OK.
 */
#include "options/area_picker.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/eew_area_table.h"
#include "common/eew_areas.h"
#include "rules/places.h"

namespace tobrel {

namespace {

// Converts using the string's byte length, so the bytes are read as UTF-8 up to its size and not
// only to the first null.
QString FromUtf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// An area item's code; 0 for a prefecture.
constexpr int CodeRole = Qt::UserRole;

} // namespace

TAreaPicker::TAreaPicker(const TAccountRules& rules, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AreaPicker"));
    setWindowTitle(QStringLiteral("地域を選ぶ"));
    AreaSearchBox = new QLineEdit(this);
    AreaSearchBox->setObjectName(QStringLiteral("AreaSearchBox"));
    AreaSearchBox->setPlaceholderText(QStringLiteral("名前の一部かコードで絞り込む"));
    AreaSearchBox->setClearButtonEnabled(true);
    AreaTree = new QTreeWidget(this);
    AreaTree->setObjectName(QStringLiteral("AreaTree"));
    AreaTree->setHeaderHidden(true);
    ClearButton = new QPushButton(QStringLiteral("すべて外す"), this);
    ClearButton->setObjectName(QStringLiteral("ClearButton"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* note = new QLabel(QStringLiteral("都道府県に印を付けると、その中のすべての地域が対象です。"
                                           "何も選ばなければ全国です。"),
                            this);
    note->setWordWrap(true);

    // A prefecture starts ticked when its name is in rules.Prefectures; its areas then show ticked
    // through FollowPrefecture, whatever AreaCodes holds.
    for (const std::string& prefecture : Prefectures()) {
        auto* top = new QTreeWidgetItem(AreaTree, {FromUtf8(prefecture)});
        top->setData(0, CodeRole, 0);
        top->setFlags(top->flags() | Qt::ItemIsUserCheckable);
        const bool whole = std::find(rules.Prefectures.begin(), rules.Prefectures.end(),
                                     prefecture) != rules.Prefectures.end();
        top->setCheckState(0, whole ? Qt::Checked : Qt::Unchecked);
        bool some = false;
        for (const int code : AreasOfPrefecture(prefecture)) {
            auto* area = new QTreeWidgetItem(top, {FromUtf8(TEewArea{code, EewAreaName(code)}.Label())});
            area->setData(0, CodeRole, code);
            area->setFlags(area->flags() | Qt::ItemIsUserCheckable);
            // binary_search needs rules.AreaCodes sorted in ascending order.
            const bool chosen = std::binary_search(rules.AreaCodes.begin(), rules.AreaCodes.end(), code);
            area->setCheckState(0, chosen ? Qt::Checked : Qt::Unchecked);
            some = some || chosen;
        }
        // Only prefectures with at least one chosen area start expanded.
        top->setExpanded(some);
        // Runs before itemChanged is connected below, so this first sync passes through no
        // handler.
        FollowPrefecture(top);
    }

    auto* top = new QHBoxLayout;
    top->addWidget(AreaSearchBox, 1);
    top->addWidget(ClearButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(AreaTree, 1);
    layout->addWidget(note);
    layout->addWidget(buttons);
    resize(420, 560);

    connect(AreaSearchBox, &QLineEdit::textChanged, this, &TAreaPicker::Filter);
    connect(AreaTree, &QTreeWidget::itemChanged, this, &TAreaPicker::ItemChanged);
    // Unticking a ticked prefecture fires ItemChanged, which re-enables and unticks its areas; the
    // inner loop unticks the areas of prefectures that were already unticked and so fire nothing.
    connect(ClearButton, &QPushButton::clicked, this, [this] {
        for (int i = 0; i < AreaTree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* prefecture = AreaTree->topLevelItem(i);
            prefecture->setCheckState(0, Qt::Unchecked);
            for (int k = 0; k < prefecture->childCount(); ++k)
                prefecture->child(k)->setCheckState(0, Qt::Unchecked);
        }
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Only a ticked prefecture forces its areas ticked; an unticked one just re-enables them and
// leaves their ticks to the caller. The guard is saved and restored rather than cleared, so a call
// made while the guard is already set leaves it set.
void TAreaPicker::FollowPrefecture(QTreeWidgetItem* prefecture) {
    const bool whole = prefecture->checkState(0) == Qt::Checked;
    const bool updating = FUpdating;
    FUpdating = true;
    for (int k = 0; k < prefecture->childCount(); ++k) {
        QTreeWidgetItem* area = prefecture->child(k);
        if (whole)
            area->setCheckState(0, Qt::Checked);
        area->setDisabled(whole);
    }
    FUpdating = updating;
}

// Area items, and changes made under the guard, are ignored; only a prefecture's own change is
// followed.
void TAreaPicker::ItemChanged(QTreeWidgetItem* item) {
    if (FUpdating || item->data(0, CodeRole).toInt() != 0)
        return;
    // For example, ticking a prefecture ticks its three areas; unticking it then unticks all
    // three, including any ticked before the prefecture was.
    FollowPrefecture(item);
    if (item->checkState(0) == Qt::Unchecked) {
        // Unticking the prefecture unticks what it stood for.
        FUpdating = true;
        for (int k = 0; k < item->childCount(); ++k)
            item->child(k)->setCheckState(0, Qt::Unchecked);
        FUpdating = false;
    }
}

// Matching areas is left to FilterEewAreas over every area in the tree; a prefecture is matched
// separately, when its name contains the whole trimmed query. A blank query never names a
// prefecture.
void TAreaPicker::Filter(const QString& query) {
    std::vector<TEewArea> areas;
    for (int i = 0; i < AreaTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* prefecture = AreaTree->topLevelItem(i);
        for (int k = 0; k < prefecture->childCount(); ++k) {
            const int code = prefecture->child(k)->data(0, CodeRole).toInt();
            areas.push_back({code, EewAreaName(code)});
        }
    }
    const std::vector<TEewArea> found = FilterEewAreas(areas, query.toStdString());
    const auto matches = [&found](int code) {
        for (const TEewArea& area : found)
            if (area.Code == code)
                return true;
        return false;
    };
    const std::string words = query.trimmed().toStdString();
    for (int i = 0; i < AreaTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* prefecture = AreaTree->topLevelItem(i);
        const bool named = !words.empty() && prefecture->text(0).contains(query.trimmed());
        bool any = false;
        for (int k = 0; k < prefecture->childCount(); ++k) {
            QTreeWidgetItem* area = prefecture->child(k);
            // A named prefecture shows all of its areas.
            const bool shown = named || matches(area->data(0, CodeRole).toInt());
            area->setHidden(!shown);
            any = any || shown;
        }
        // A prefecture stays visible when its name matches or any of its areas does; otherwise it
        // hides, as does one with no areas.
        prefecture->setHidden(!any && !named);
        // Expanded only to reveal matching areas under a prefecture that is not itself named; an
        // empty query collapses every prefecture, including those opened at construction.
        prefecture->setExpanded(!words.empty() && any && !named);
    }
}

// A ticked prefecture is stored by its name and its areas are skipped, since it stands for them
// all; otherwise each ticked area adds its code. Only the area fields of the returned rules are
// filled, and TidyAreas is applied before returning.
TAccountRules TAreaPicker::Chosen() const {
    TAccountRules rules;
    for (int i = 0; i < AreaTree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* prefecture = AreaTree->topLevelItem(i);
        if (prefecture->checkState(0) == Qt::Checked) {
            rules.Prefectures.push_back(prefecture->text(0).toStdString());
            continue;
        }
        for (int k = 0; k < prefecture->childCount(); ++k)
            if (prefecture->child(k)->checkState(0) == Qt::Checked)
                rules.AreaCodes.push_back(prefecture->child(k)->data(0, CodeRole).toInt());
    }
    TidyAreas(rules);
    return rules;
}

// The dialog lives on the stack for one modal run; Cancel or closing the window gives nullopt, and
// OK gives the ticks as they are at that moment.
std::optional<TAccountRules> TAreaPicker::Pick(QWidget* parent, const TAccountRules& rules) {
    TAreaPicker picker(rules, parent);
    if (picker.exec() != QDialog::Accepted)
        return std::nullopt;
    return picker.Chosen();
}

} // namespace tobrel
