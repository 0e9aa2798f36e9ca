#pragma once

#include <string>

#include "feed/connection_rules.h"

namespace tobrel {

// The rules by which Tobrel keeps its feed running: started when Tobrel is to
// run the feed and a source is chosen, started again after it ends (1 s,
// doubling up to 60 s; 1 s again once a run lasted a minute), stopped when it
// is no longer wanted. It is not started while another feed holds the
// session's lock, and not started again after it ended because its settings
// cannot work, until they are saved anew. Times are milliseconds of a steady
// clock. The caller does what the answers say and tells what happened; the
// texts are the log page's lines.
class TFeedSupervisor {
  public:
    enum TPhase {
        spOff,               // not running; started when wanted
        spRunning,
        spStopping,          // asked to end, not yet ended
        spWaiting,           // ended; started again when the restart is due
        spAnotherFeed,       // another feed holds the lock
        spSettingsIncomplete // ended with status 4: waits for the settings
    };

    // Whether Tobrel is to run the feed (its switch is on and a source is
    // chosen). Starts the rules afresh: a new back-off, and a feed that
    // ended for its settings may start again.
    void SetWanted(bool wanted);
    bool Wanted() const { return FWanted; }
    TPhase Phase() const { return FPhase; }

    // Whether to start the feed now (unless another feed holds the lock).
    bool ShouldStart() const { return FWanted && FPhase == spOff; }
    void Started(long long nowMs);
    // The feed could not be started at all (the program is missing): the
    // milliseconds until the next try, or -1 when none is wanted.
    int StartFailed(long long nowMs);
    // Another feed holds the lock: none is started until it is gone.
    void AnotherFeedRuns() { FPhase = spAnotherFeed; }
    // The other feed has gone: the feed may start.
    void AnotherFeedGone() {
        if (FPhase == spAnotherFeed)
            FPhase = spOff;
    }
    // Tobrel has asked the running feed to end.
    void Stopping() {
        if (FPhase == spRunning)
            FPhase = spStopping;
    }

    struct TExit {
        std::string LogLine;  // for the log page
        int RestartInMs = -1; // -1: no restart
        bool AnotherFeed = false;
    };
    // The feed ended: exitCode when it exited, signal when a signal ended it.
    TExit Exited(long long nowMs, int exitCode, int signal);
    // The restart time has come.
    void RestartDue() {
        if (FPhase == spWaiting)
            FPhase = spOff;
    }

  private:
    bool FWanted = false;
    TPhase FPhase = spOff;
    TReconnectBackoff FBackoff;
};

} // namespace tobrel
