#pragma once

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace tobrel {

class TSendConditions;
struct TBulletinOptions;
class TUpDown;

// The "送信条件" page. It shows the send-condition model and hands every
// click to it; what the page shows is what the test applies.
class TConditionsPage : public QWidget {
    Q_OBJECT

public:
    TConditionsPage(TSendConditions& conditions, TBulletinOptions& options,
                    QWidget* parent = nullptr);

    // Shows the model's state again; the model calls it after every change.
    void Refresh();

    QCheckBox* CheckBox6;
    QCheckBox* CheckBox7;
    QRadioButton* RadioButton11;
    QRadioButton* RadioButton12;
    QGroupBox* GroupBox14;
    QRadioButton* RadioButton9;
    QRadioButton* RadioButton10;
    QCheckBox* CheckBox13;
    QLineEdit* Edit8;
    TUpDown* UpDown2;
    QLabel* Label19;
    QCheckBox* CheckBox14;
    QLineEdit* Edit7;
    TUpDown* UpDown3;

private:
    void CheckBox6Click(bool checked);
    void CheckBox7Click(bool checked);
    void RadioButton9Click();
    void RadioButton10Click();
    void RadioButton11Click();
    void RadioButton12Click();
    void CheckBox13Click(bool checked);
    void CheckBox14Click(bool checked);
    void UpDown2ChangingEx(int newValue);
    void UpDown3ChangingEx(int newValue);

    TSendConditions& FConditions;
    TBulletinOptions& FOptions;
};

} // namespace tobrel
