#pragma once

// A "Tobrel" dialog that shows an address the program could not open in a
// browser, in a read-only box where it can be selected and copied. It is not
// modal, so the user can keep it open while finishing the step it is for.

#include <string>

#include <QDialog>

class QLabel;
class QLineEdit;

namespace tobrel {

class TUrlDialog : public QDialog {
public:
    TUrlDialog(const QString& message, const std::string& url, QWidget* parent = nullptr);

    QLabel* MessageLabel;
    QLineEdit* UrlBox;
};

} // namespace tobrel
