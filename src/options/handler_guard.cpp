/*
 * Runs an options-page handler and catches every exception it throws, so none leaves a Qt slot:
 * one guard logs it, the other shows it in a critical message box.
 */
#include "options/handler_guard.h"

#include <exception>

#include <QMessageBox>

#include "common/log_files.h"

namespace tobrel {

void RunLogged(const std::string& label, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        WriteErrorLog(label, e.what());
    } catch (...) {
        // An exception not derived from std::exception carries no message.
        WriteErrorLog(label, "unknown error");
    }
}

void RunShown(QWidget* parent, const std::function<void()>& handler) {
    QString message;
    try {
        handler();
        return;
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("unknown error");
    }
    // Reached only after the handler threw; a normal return leaves above.
    QMessageBox::critical(parent, QStringLiteral("Tobrel"), message);
}

} // namespace tobrel
