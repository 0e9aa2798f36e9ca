#pragma once

#include <QWidget>

class QLabel;
class QTimer;

namespace tobrel {

class TTrayIcon;

// The program's main window: the small borderless start window shown for
// three seconds, which then lives on as the icon in the notification area.
class TMainForm : public QWidget {
    Q_OBJECT

public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // Hides the window into the notification area; the balloon comes the
    // first time only.
    void HideToTray();
    bool TheFirst() const { return FTheFirst; }

    TTrayIcon* TrayIcon1() const { return FTrayIcon1; }
    QTimer* Timer1() const { return FTimer1; }

signals:
    // The user or the sibling asks for the options window.
    void ShowOptionsRequested();
    // The user or the sibling ends the program.
    void CloseRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void Timer1Timer();
    void N3Click();

    QLabel* FImage1;
    QLabel* FLabel1;
    QLabel* FLabel2;
    QTimer* FTimer1;
    TTrayIcon* FTrayIcon1;
    bool FTheFirst = true;
};

} // namespace tobrel
