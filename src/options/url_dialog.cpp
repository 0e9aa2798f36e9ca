/*
 * Shows a message above a read-only line holding an address, with only an OK button. The dialog
 * deletes itself when closed, so a pointer to it must not be used after that.
 */
#include "options/url_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tobrel {

TUrlDialog::TUrlDialog(const QString& message, const std::string& url, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("UrlDialog"));
    setWindowTitle(QStringLiteral("Tobrel"));
    setAttribute(Qt::WA_DeleteOnClose);

    MessageLabel = new QLabel(message, this);
    MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
    MessageLabel->setWordWrap(true);
    UrlBox = new QLineEdit(QString::fromStdString(url), this);
    UrlBox->setObjectName(QStringLiteral("UrlBox"));
    UrlBox->setReadOnly(true);
    UrlBox->setMinimumWidth(480);
    // Puts the cursor at 0, so a long address is shown from its start before the selection below
    // is made.
    UrlBox->setCursorPosition(0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MessageLabel);
    layout->addWidget(UrlBox);
    layout->addWidget(buttons);

    // Ready to copy: the whole address selected and the box focused.
    UrlBox->selectAll();
    UrlBox->setFocus();
}

} // namespace tobrel
