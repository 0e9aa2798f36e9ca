/*
 * Builds the log page's widgets, a wrapping text area above two buttons, and feeds lines into it.
 * OutputMemo stamps text with the clock's time, and MessageCallBack sends a report either to the
 * error log alone or to both the page and the info log. Every shown line passes through
 * AppendLine. Only the clear button is connected here.
 */
#include "options/log_page.h"

#include <exception>

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/log_files.h"

namespace tobrel {

namespace {

// Marks an error report; it is cut off before the rest goes to the error log.
constexpr std::string_view ErrorPrefix = "Error: ";

QString LineText(const std::string& text) {
    QString line = QString::fromStdString(text);
    line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return line;
}

} // namespace

TLogPage::TLogPage(TClock clock, QWidget* parent) : QWidget(parent), FClock(std::move(clock)) {
    setObjectName(QStringLiteral("TabSheet3"));

    FMemo1 = new QPlainTextEdit(this);
    FMemo1->setObjectName(QStringLiteral("Memo1"));
    FMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FMemo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    FButton2 = new QPushButton(QStringLiteral("クリア"), this);
    FButton2->setObjectName(QStringLiteral("Button2"));
    FButton22 = new QPushButton(QStringLiteral("Configuration"), this);
    FButton22->setObjectName(QStringLiteral("Button22"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FButton22);
    buttons->addStretch(1);
    buttons->addWidget(FButton2);

    auto* layout = new QVBoxLayout(this);
    // Stretch 1 gives the text area all spare height.
    layout->addWidget(FMemo1, 1);
    layout->addLayout(buttons);

    connect(FButton2, &QPushButton::clicked, this, &TLogPage::Button2Click);
}

void TLogPage::OutputMemo(const std::string& text) {
    AppendLine(FormatDateTime(FClock()) + " - " + text);
}

void TLogPage::AppendLine(const std::string& text) {
    FMemo1->appendPlainText(LineText(text));
}

void TLogPage::MessageCallBack(const std::string& text1, const std::string& text2) {
    if (FSSLFirstCheck)
        return;
    try {
        // rfind from position 0 matches only at the start, so "Error: timeout" logs "timeout" and
        // never reaches the page.
        if (text1.rfind(ErrorPrefix, 0) == 0) {
            WriteErrorLog(text1.substr(ErrorPrefix.size()), text2);
            return;
        }
        AppendLine(FormatDateTime(FClock()) + ": " + text1 + ": " + text2);
        WriteInfoLog(text1, text2);
    } catch (const std::exception& e) {
        // An exception from formatting or logging stays here and does not reach the caller.
        WriteErrorLog("TOptionsForm.MessageCallBack", e.what());
    }
}

QString TLogPage::Text() const {
    return FMemo1->toPlainText();
}

void TLogPage::Button2Click() {
    FMemo1->clear();
}

} // namespace tobrel
