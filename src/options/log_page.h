#pragma once

#include <string>

#include <QWidget>

#include "common/date_time.h"

class QPlainTextEdit;
class QPushButton;

namespace tobrel {

// The "ログ" page: what the program did during this run. Nothing is saved and
// nothing reads the text back.
class TLogPage : public QWidget {
    Q_OBJECT

public:
    explicit TLogPage(TClock clock = SystemClock(), QWidget* parent = nullptr);

    // A time-stamped notice: "yyyy/mm/dd hh:nn:ss - " + text.
    void OutputMemo(const std::string& text);
    // A line as it is, without a time stamp. CR LF inside becomes a line break.
    void AppendLine(const std::string& text);
    // The Twitter client's reports: errors go to the error log only, other
    // reports to the page and the info log. Ignored while SSLFirstCheck is set.
    void MessageCallBack(const std::string& text1, const std::string& text2);

    bool SSLFirstCheck() const { return FSSLFirstCheck; }
    void SetSSLFirstCheck(bool value) { FSSLFirstCheck = value; }

    QString Text() const;
    QPlainTextEdit* Memo1() const { return FMemo1; }
    QPushButton* Button2() const { return FButton2; }
    QPushButton* Button22() const { return FButton22; }

private:
    void Button2Click();

    TClock FClock;
    bool FSSLFirstCheck = false;
    QPlainTextEdit* FMemo1;
    QPushButton* FButton2;
    QPushButton* FButton22;
};

} // namespace tobrel
