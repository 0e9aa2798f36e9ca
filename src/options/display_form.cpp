/*
 * A modal dialog with one text box and an OK button that shows a composed example. SetText
 * converts the UTF-8 text and normalises its line breaks, exec shows the dialog, and Button1Click
 * closes it with accept.
 */
#include "options/display_form.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tobrel {

TDisplayForm::TDisplayForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DisplayForm"));
    setWindowTitle(QStringLiteral("表示例"));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Lines wrap at the box width, so a long tweet needs no horizontal scrolling.
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // As the default button, OK is triggered by Return.
    Button1->setDefault(true);
    Button1->setMinimumWidth(88);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo1, 1);
    layout->addLayout(buttons);

    // A fixed size with room for the seven lines of an EEW example.
    setFixedSize(420, 300);

    connect(Button1, &QPushButton::clicked, this, &TDisplayForm::Button1Click);
}

void TDisplayForm::SetText(const std::string& text) {
    QString lines = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // CR LF must be replaced before lone CRs. Done the other way round, each CR LF would become
    // two breaks. For example, "a\r\nb\rc" becomes "a\nb\nc".
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    Memo1->setPlainText(lines);
}

void TDisplayForm::ShowModalText(const std::string& text) {
    SetText(text);
    exec();
}

void TDisplayForm::Button1Click() {
    accept();
}

} // namespace tobrel
