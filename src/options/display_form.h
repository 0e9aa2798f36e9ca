#pragma once

// The example dialog "表示例": shows the tweet that a template editor's
// "出力例" composed from its sample record. Created once by the program and
// shown modally through ShowModalText (or SetText followed by exec).

#include <string>

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace tobrel {

class TDisplayForm : public QDialog {
    Q_OBJECT

public:
    explicit TDisplayForm(QWidget* parent = nullptr);

    // Replaces the text box's content with Text (UTF-8), split into lines at
    // its line breaks (CR LF, LF or a lone CR).
    void SetText(const std::string& text);
    // SetText, then the dialog modally; returns after "OK" (or Escape).
    void ShowModalText(const std::string& text);

    QPlainTextEdit* Memo1;
    QPushButton* Button1;

private:
    void Button1Click();
};

} // namespace tobrel
