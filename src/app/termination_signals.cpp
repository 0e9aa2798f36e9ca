/*
 * Converts SIGTERM, SIGINT and SIGHUP into calls made from the event loop. The signal handler only
 * writes the signal number as one byte into a socket pair; a notifier on the read end calls
 * Activated, which drains the bytes and runs the matching callback. The socket pair and the hangup
 * flag are file-level state shared by every object of the class, so a second object would
 * overwrite them. The destructor restores the default actions and closes both ends.
 */
#include "app/termination_signals.h"

#include <csignal>

#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tobrel {

namespace {

int SignalPipe[2] = {-1, -1};
// Nonzero while a hangup callback exists; the handler reads it to keep SIGHUP handled instead of
// resetting it.
volatile sig_atomic_t HangupReloads = 0;

extern "C" void OnTerminationSignal(int sig) {
    const char byte = static_cast<char>(sig);
    // Only async-signal-safe calls here; a full pipe already carries the
    // request. A second signal of the same kind ends the process at once, for
    // a run that hangs in a network wait; a SIGHUP that reloads stays.
    [[maybe_unused]] ssize_t n = ::write(SignalPipe[1], &byte, 1);
    if (sig == SIGHUP && HangupReloads)
        return;
    // Back to the default action for this signal, so a second SIGTERM or SIGINT ends the process
    // directly.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
}

const int HandledSignals[] = {SIGTERM, SIGINT, SIGHUP};

} // namespace

TTerminationSignals::TTerminationSignals(std::function<void()> onSignal, QObject* parent)
    : TTerminationSignals(std::move(onSignal), {}, parent) {}

TTerminationSignals::TTerminationSignals(std::function<void()> onSignal,
                                         std::function<void()> onHangup, QObject* parent)
    : QObject(parent), FOnSignal(std::move(onSignal)), FOnHangup(std::move(onHangup)) {
    HangupReloads = FOnHangup ? 1 : 0;
    // Both ends are non-blocking: the handler's write never waits on a full buffer, and
    // Activated's read loop ends once it is drained. If socketpair fails, no handler is installed
    // and FNotifier stays null.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, SignalPipe) != 0)
        return;
    FNotifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TTerminationSignals::Activated);

    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls the signal interrupted, so the event loop does not see them
    // fail.
    action.sa_flags = SA_RESTART;
    for (int sig : HandledSignals)
        ::sigaction(sig, &action, nullptr);
}

TTerminationSignals::~TTerminationSignals() {
    if (!FNotifier)
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int sig : HandledSignals)
        ::sigaction(sig, &action, nullptr);
    // Cleared together with the handlers, so the flag no longer applies to the next object.
    HangupReloads = 0;
    delete FNotifier;
    ::close(SignalPipe[0]);
    ::close(SignalPipe[1]);
    SignalPipe[0] = SignalPipe[1] = -1;
}

void TTerminationSignals::Activated() {
    char buffer[16];
    bool end = false;
    bool hangup = false;
    ssize_t n = 0;
    // Reads until the pair is empty, 16 bytes at a time. An ending signal wins over a hangup, so
    // SIGHUP and SIGTERM arriving together only end the program; a SIGHUP with no hangup callback
    // counts as an end.
    while ((n = ::read(SignalPipe[0], buffer, sizeof buffer)) > 0)
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == SIGHUP && FOnHangup)
                hangup = true;
            else
                end = true;
        }
    if (end) {
        if (FOnSignal)
            FOnSignal();
        return;
    }
    if (hangup)
        FOnHangup();
}

} // namespace tobrel
