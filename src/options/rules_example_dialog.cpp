/*
 * Builds a read-only table that shows, for each example post, whether each account would post it.
 * There is one row per post, and the first column holds the post's label with the post's text as
 * its tooltip. Each further column belongs to one account and shows "○" when that account's
 * refusal string is empty, or the refusal text otherwise. Refused cells are dimmed, and a posted
 * cell's tooltip holds the text that account would post. The dialog only offers Close and returns
 * nothing.
 */
#include "options/rules_example_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tobrel {

namespace {

// Converts using the string's explicit length, so the result does not depend on a terminating null
// and keeps any embedded null bytes.
QString FromUtf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

TRulesExampleDialog::TRulesExampleDialog(const std::vector<TExamplePost>& posts,
                                         const std::vector<std::string>& accounts,
                                         QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("RulesExampleDialog"));
    setWindowTitle(QStringLiteral("例"));
    auto* note = new QLabel(
        QStringLiteral("2022年3月16日の福島県沖の地震の記録（同梱の例）を、いまのテンプレート・"
                       "送信条件・各アカウントの条件で投稿したときの例です。○は投稿、"
                       "それ以外は投稿しない理由です（「変化のあった報だけ」と1日の上限は、"
                       "それまでの投稿によるので含みません）。"),
        this);
    note->setWordWrap(true);
    // There is one column per account plus one for the label: for example, 6 posts and 2 accounts
    // give a 6×3 table.
    ExampleTable = new QTableWidget(static_cast<int>(posts.size()),
                                    static_cast<int>(accounts.size()) + 1, this);
    ExampleTable->setObjectName(QStringLiteral("ExampleTable"));
    QStringList headers{QStringLiteral("報")};
    for (const std::string& account : accounts)
        headers << FromUtf8(account);
    ExampleTable->setHorizontalHeaderLabels(headers);
    ExampleTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ExampleTable->verticalHeader()->setVisible(false);
    for (std::size_t row = 0; row < posts.size(); ++row) {
        const TExamplePost& post = posts[row];
        auto* label = new QTableWidgetItem(FromUtf8(post.Label));
        label->setToolTip(FromUtf8(post.Text));
        ExampleTable->setItem(static_cast<int>(row), 0, label);
        // The loop stops at the shorter of Refusals and accounts. If a post has fewer refusals
        // than there are accounts, the remaining cells get no item at all; extra refusals are
        // ignored.
        for (std::size_t a = 0; a < post.Refusals.size() && a < accounts.size(); ++a) {
            const bool posted = post.Refusals[a].empty();
            auto* cell = new QTableWidgetItem(posted ? QStringLiteral("○")
                                                     : FromUtf8(post.Refusals[a]));
            cell->setTextAlignment(posted ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
            // What the account would post: its own areas' forecasts included.
            if (posted && a < post.Texts.size())
                cell->setToolTip(FromUtf8(post.Texts[a]));
            // The colour comes from the dialog's own palette, in its disabled group, so refused
            // cells follow whatever dimmed text colour the current style uses.
            if (!posted)
                cell->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
            ExampleTable->setItem(static_cast<int>(row), static_cast<int>(a) + 1, cell);
        }
    }
    ExampleTable->resizeColumnsToContents();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(ExampleTable, 1);
    layout->addWidget(buttons);
    resize(900, 360);
    // Only rejected is connected, because the Close button emits rejected; the dialog therefore
    // always ends through reject.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

} // namespace tobrel
