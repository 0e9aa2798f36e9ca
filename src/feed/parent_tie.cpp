#include "feed/parent_tie.h"

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace tobrel {

void EndWithParent(pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // A parent gone before the request leaves this process to another one:
    // it ends as the signal would have ended it. The parent's own handler,
    // inherited until exec, must not run here.
    if (::getppid() != parent) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        ::sigaction(SIGTERM, &action, nullptr);
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        ::sigprocmask(SIG_UNBLOCK, &term, nullptr);
        ::raise(SIGTERM);
        ::_exit(128 + SIGTERM);
    }
}

} // namespace tobrel
