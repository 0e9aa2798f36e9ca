/*
 * Builds the small borderless start window and owns the objects the program shares for the whole
 * run, then turns into a tray icon after three seconds or on a minimize. The constructor lays out
 * the emblem and labels, connects the tray menu and calls FormCreate, which prepares the settings
 * folder, the INI object, the shared block list, the sibling link and, when possible, the message
 * socket, and then starts the timer. AttachLink hands the link its target, with a close that emits
 * CloseRequested. FormDestroy, run from the destructor, releases the socket first and writes the
 * INI object to its file last.
 */
#include "app/main_form.h"

#include <exception>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include "app/program_icon.h"
#include "app/tray_icon.h"
#include "common/log_files.h"
#include "common/program_folder.h"
#include "link/link_socket.h"
#include "link/mmfile_string_list.h"
#include "settings/ini_file.h"

namespace tobrel {

namespace {

// Pixel sizes keep the text fitting the fixed 202 × 65 layout whatever the screen's DPI.
QFont TahomaPixels(int pixels, bool bold = false) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

TMainForm::TMainForm(const std::string& runtimeFolder, const std::string& blockPath,
                     QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      FAutostart(TFolderEnvironment::FromProcess().ConfigFolder()) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("TobrelForSenvik"));
    setWindowIcon(ProgramIcon());
    // The emblem occupies x 8 to 56 and both labels start at x 62; each label takes its width from
    // adjustSize.
    setFixedSize(202, 65);
    setFont(TahomaPixels(11));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    FImage1 = new QLabel(this);
    FImage1->setObjectName(QStringLiteral("Image1"));
    FImage1->setGeometry(8, 8, 48, 48);
    FImage1->setPixmap(ProgramEmblem());

    FLabel2 = new QLabel(QStringLiteral("Tobrel 開発チーム"), this);
    FLabel2->setObjectName(QStringLiteral("Label2"));
    FLabel2->move(62, 22);
    FLabel2->adjustSize();

    FLabel1 = new QLabel(QStringLiteral("Tobrel for Senvik"), this);
    FLabel1->setObjectName(QStringLiteral("Label1"));
    FLabel1->setFont(TahomaPixels(13, true));
    FLabel1->move(62, 41);
    FLabel1->adjustSize();

    // Quit goes through N3Click to CloseRequested. The autostart tick is refreshed every time the
    // menu is about to show, so it follows whatever Exists() reports at that moment.
    FTrayIcon1 = new TTrayIcon(this);
    connect(FTrayIcon1, &TTrayIcon::ShowOptionsRequested, this, &TMainForm::ShowOptionsRequested);
    connect(FTrayIcon1, &TTrayIcon::QuitRequested, this, &TMainForm::N3Click);
    connect(FTrayIcon1, &TTrayIcon::StartAtLoginToggled, this, &TMainForm::N4Click);
    connect(FTrayIcon1, &TTrayIcon::MenuAboutToShow, this, &TMainForm::UpdateN4);
    UpdateN4();

    // Centres the window on the primary screen; with no screen it stays where Qt puts it.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());

    FTimer1 = new QTimer(this);
    FTimer1->setObjectName(QStringLiteral("Timer1"));
    // The start window's 3000 ms before HideToTray; the timer only starts at the end of
    // FormCreate.
    FTimer1->setInterval(3000);
    connect(FTimer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);

    FormCreate(runtimeFolder, blockPath);
}

TMainForm::~TMainForm() {
    FormDestroy();
}

void TMainForm::FormCreate(const std::string& runtimeFolder, const std::string& blockPath) {
    std::string settingsFolder = ProgramFolders().SettingsFolder();
    try {
        // The settings are written at the end of the run, and sooner by a
        // save; the folder is made ready now, once.
        settingsFolder = ProgramFolders().UseSettingsFolder();
    } catch (const std::exception& e) {
        WriteErrorLog("TMainForm.FormCreate", e.what());
    }
    FIniFile = std::make_unique<TIniFile>(settingsFolder + "/Tobrel.ini");
    FMMF_List = std::make_unique<TMMFileStringList>(
        false, false, blockPath.empty() ? MMFBlockPath(runtimeFolder, false) : blockPath);
    FLink = std::make_unique<TSiblingLink>(FMMF_List.get());

    FLinkSocket = std::make_unique<TLinkSocket>();
    // With an empty runtime folder or a failed open, FLinkNotifier stays null, no sibling messages
    // are read and LinkOpen returns false.
    if (!runtimeFolder.empty() && FLinkSocket->Open(runtimeFolder + "/" + LinkSocketName)) {
        FLinkNotifier = new QSocketNotifier(FLinkSocket->Fd(), QSocketNotifier::Read, this);
        connect(FLinkNotifier, &QSocketNotifier::activated, this, &TMainForm::ReadLinkSocket);
    }

    FTimer1->start();
}

void TMainForm::FormDestroy() {
    // The notifier is disabled before the socket goes. The link and the list are released before
    // the INI object is written to its file, and any error on the way is only logged.
    if (FLinkNotifier)
        FLinkNotifier->setEnabled(false);
    FLinkSocket.reset();
    try {
        FLink.reset();
        FMMF_List.reset();
        if (FIniFile) {
            FIniFile->UpdateFile();
            FIniFile.reset();
        }
    } catch (const std::exception& e) {
        WriteErrorLog("TMainForm.FormDestroy", e.what());
    }
}

// True only when the socket object exists and its open succeeded.
bool TMainForm::LinkOpen() const {
    return FLinkSocket && FLinkSocket->IsOpen();
}

void TMainForm::AttachLink(TSiblingLinkTarget target) {
    // The target's close is replaced, so a close from the sibling takes the same path as the
    // tray's quit and the window's close.
    target.CloseMain = [this] { emit CloseRequested(); };
    FLink->SetTarget(std::move(target));
}

void TMainForm::ReadLinkSocket() {
    // An open socket means FormCreate also made FLinkNotifier, so the notifier can be used below.
    if (!FLinkSocket || !FLinkSocket->IsOpen())
        return;
    // One message at a time: a handler that lets events through must not
    // start the next message in the middle of this one.
    FLinkNotifier->setEnabled(false);
    FLinkSocket->HandlePendingDatagrams(
        [this](const TLinkMessage& message) { FLink->HandleMessage(message); });
    FLinkNotifier->setEnabled(true);
}

// Stopping the timer keeps a minimize within the first three seconds from hiding a second time.
// The balloon appears on the first hide only, because FTheFirst turns false there.
void TMainForm::HideToTray() {
    FTimer1->stop();
    hide();
    setWindowState(windowState() | Qt::WindowMinimized);
    FTrayIcon1->Show();
    if (FTheFirst) {
        FTheFirst = false;
        FTrayIcon1->ShowBalloon();
    }
}

void TMainForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The hide is deferred until this event has returned. isVisible prevents a loop: HideToTray
    // hides first and then sets the minimized state, and the change event that follows finds the
    // window invisible.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && isVisible())
        QTimer::singleShot(0, this, &TMainForm::HideToTray);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // The close is always allowed; the settings are written when the windows
    // are destroyed after the message loop.
    event->accept();
    emit CloseRequested();
}

void TMainForm::Timer1Timer() {
    HideToTray();
}

void TMainForm::N3Click() {
    emit CloseRequested();
}

// Errors from writing or removing the entry are only logged; UpdateN4 then sets the tick from
// whether the entry exists, so after a failed change the tick still shows the real state.
void TMainForm::N4Click(bool checked) {
    try {
        if (checked)
            FAutostart.Enable(QCoreApplication::applicationFilePath().toStdString());
        else
            FAutostart.Disable();
    } catch (const std::exception& e) {
        WriteErrorLog("TMainForm.N4Click", e.what());
    }
    UpdateN4();
}

void TMainForm::UpdateN4() {
    FTrayIcon1->N4()->setChecked(FAutostart.Exists());
}

} // namespace tobrel
