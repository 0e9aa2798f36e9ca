#pragma once

#include <memory>
#include <string>

#include <QWidget>

#include "link/sibling_link.h"
#include "settings/autostart_entry.h"

class QLabel;
class QSocketNotifier;
class QTimer;

namespace tobrel {

class TIniFile;
class TLinkSocket;
class TMMFileStringList;
class TTrayIcon;

// The program's main window: the small borderless start window shown for
// three seconds, which then lives on as the icon in the notification area.
// It owns the settings object, the shared list the sibling's lines arrive in,
// and the socket its messages arrive on. Its destruction writes the settings
// file, so it is destroyed last.
class TMainForm : public QWidget {
    Q_OBJECT

public:
    // runtimeFolder holds the message socket and the shared block; empty: no
    // sibling link. blockPath names another block file to read (tests).
    explicit TMainForm(const std::string& runtimeFolder, const std::string& blockPath = {},
                       QWidget* parent = nullptr);
    ~TMainForm() override;

    TIniFile* IniFile() const { return FIniFile.get(); }
    TMMFileStringList* MMF_List() const { return FMMF_List.get(); }
    TSiblingLink& Link() { return *FLink; }
    bool LinkOpen() const;

    // Points the sibling's messages at the options window's objects; show
    // and close go through the signals below.
    void AttachLink(TSiblingLinkTarget target);
    // Handles the datagrams waiting on the socket.
    void ReadLinkSocket();

    // Hides the window into the notification area; the balloon comes the
    // first time only.
    void HideToTray();
    // The start window's 3000 ms are up: the same as being minimized.
    void Timer1Timer();
    bool TheFirst() const { return FTheFirst; }

    TTrayIcon* TrayIcon1() const { return FTrayIcon1; }

    // "ログイン時に起動": ticking writes the autostart entry for the running
    // executable, unticking removes it; the tick then shows whether it exists.
    void N4Click(bool checked);
    void UpdateN4();
    const TAutostartEntry& Autostart() const { return FAutostart; }
    QTimer* Timer1() const { return FTimer1; }

signals:
    // The user or the sibling asks for the options window.
    void ShowOptionsRequested();
    // The user or the sibling ends the program.
    void CloseRequested();

protected:
    void changeEvent(QEvent* event) override;
    // Closing the main window, however it happens, ends the program.
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate(const std::string& runtimeFolder, const std::string& blockPath);
    void FormDestroy();
    void N3Click();

    QLabel* FImage1;
    QLabel* FLabel1;
    QLabel* FLabel2;
    QTimer* FTimer1;
    TTrayIcon* FTrayIcon1;
    bool FTheFirst = true;
    TAutostartEntry FAutostart;
    std::unique_ptr<TIniFile> FIniFile;
    std::unique_ptr<TMMFileStringList> FMMF_List;
    std::unique_ptr<TSiblingLink> FLink;
    std::unique_ptr<TLinkSocket> FLinkSocket;
    QSocketNotifier* FLinkNotifier = nullptr;
};

} // namespace tobrel
