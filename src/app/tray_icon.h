#pragma once

#include <QObject>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace tobrel {

// The icon in the notification area with its menu ("設定", the check item
// "ログイン時に起動", "終了") and the
// one-time balloon. It only tells what the user did; the windows decide what
// that means. Without a notification area it stays invisible and harmless.
class TTrayIcon : public QObject {
    Q_OBJECT

public:
    explicit TTrayIcon(QObject* parent = nullptr);
    ~TTrayIcon() override;

    void Show();
    bool Visible() const { return FVisible; }
    // "Tobrel" / "for Senvik", information kind, the platform's default time.
    void ShowBalloon();
    int BalloonCount() const { return FBalloonCount; }

    QMenu* PopupMenu1() const { return FPopupMenu1; }
    QAction* N1() const { return FN1; }
    QAction* N4() const { return FN4; }
    QAction* N3() const { return FN3; }

signals:
    void ShowOptionsRequested();
    void QuitRequested();
    // The user ticked or unticked "ログイン時に起動".
    void StartAtLoginToggled(bool checked);
    // The menu is about to open: the time to bring the tick up to date.
    void MenuAboutToShow();

private:
    void TrayIcon1Activated(int reason);

    QMenu* FPopupMenu1;
    QAction* FN1;
    QAction* FN4;
    QAction* FN2;
    QAction* FN3;
    QSystemTrayIcon* FTrayIcon1;
    bool FVisible = false;
    int FBalloonCount = 0;
};

} // namespace tobrel
