/*
 * Builds a notification-area icon whose context menu holds three actions and a separator, and
 * turns the user's clicks into signals for the windows to act on. The constructor wires each menu
 * action, the menu's aboutToShow, the icon's activation and the balloon click to this object's
 * signals. Show makes the icon appear only when a system tray exists, and ShowBalloon shows a
 * message only while the icon is visible. The icon is a child of this object; the menu has no
 * parent and is deleted by the destructor.
 */
#include "app/tray_icon.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include "app/program_icon.h"

namespace tobrel {

TTrayIcon::TTrayIcon(QObject* parent) : QObject(parent) {
    // Created without a parent, so the destructor must delete it; the tray icon only shows it.
    FPopupMenu1 = new QMenu;
    FPopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    FN1 = FPopupMenu1->addAction(QStringLiteral("設定"));
    FN1->setObjectName(QStringLiteral("N1"));
    FN4 = FPopupMenu1->addAction(QStringLiteral("ログイン時に起動"));
    FN4->setObjectName(QStringLiteral("N4"));
    // Being checkable, the action's triggered signal carries the new checked state straight to
    // StartAtLoginToggled.
    FN4->setCheckable(true);
    FN2 = FPopupMenu1->addSeparator();
    FN2->setObjectName(QStringLiteral("N2"));
    FN3 = FPopupMenu1->addAction(QStringLiteral("終了"));
    FN3->setObjectName(QStringLiteral("N3"));

    FTrayIcon1 = new QSystemTrayIcon(ProgramIcon(), this);
    FTrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    FTrayIcon1->setToolTip(QStringLiteral("Tobrel for Senvik"));
    FTrayIcon1->setContextMenu(FPopupMenu1);

    connect(FN1, &QAction::triggered, this, &TTrayIcon::ShowOptionsRequested);
    connect(FN3, &QAction::triggered, this, &TTrayIcon::QuitRequested);
    connect(FN4, &QAction::triggered, this, &TTrayIcon::StartAtLoginToggled);
    connect(FPopupMenu1, &QMenu::aboutToShow, this, &TTrayIcon::MenuAboutToShow);
    // The lambda forwards the activation reason to the private handler, which receives it as an
    // int.
    connect(FTrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { TrayIcon1Activated(reason); });
    // Clicking the balloon opens the options window, as clicking the icon does.
    connect(FTrayIcon1, &QSystemTrayIcon::messageClicked, this, &TTrayIcon::ShowOptionsRequested);
}

TTrayIcon::~TTrayIcon() {
    delete FPopupMenu1;
}

void TTrayIcon::Show() {
    // Recorded even when no tray exists, so Visible() can report true while nothing is on screen.
    FVisible = true;
    if (QSystemTrayIcon::isSystemTrayAvailable())
        FTrayIcon1->show();
}

void TTrayIcon::ShowBalloon() {
    // Counted on every call, including calls that show nothing because the icon is hidden.
    ++FBalloonCount;
    if (FTrayIcon1->isVisible())
        FTrayIcon1->showMessage(QStringLiteral("Tobrel"), QStringLiteral("for Senvik"),
                                QSystemTrayIcon::Information);
}

void TTrayIcon::TrayIcon1Activated(int reason) {
    // A plain click and a double click open the options window; the context
    // menu opens by itself.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        emit ShowOptionsRequested();
}

} // namespace tobrel
