#pragma once

#include <string>

#include "feed/connection_rules.h"

namespace tobrel {

// The rules by which Tobrel keeps its feed running: started when a source is
// chosen, started again after it ends (1 s, doubling up to 60 s; 1 s again
// once a run lasted a minute), stopped when no source is chosen, and left
// alone when another feed holds the lock. Times are milliseconds of a
// steady clock. The caller does what the answers say and tells what
// happened; the texts are the log page's lines.
class TFeedSupervisor {
  public:
    enum TPhase { spOff, spRunning, spWaiting, spAnotherFeed };

    // The settings say whether a source is chosen: true when the feed should
    // run. Starts the rules afresh (a new back-off, another feed tried again).
    void SetWanted(bool wanted);
    bool Wanted() const { return FWanted; }
    TPhase Phase() const { return FPhase; }

    // Whether to start the feed now.
    bool ShouldStart() const { return FWanted && FPhase == spOff; }
    void Started(long long nowMs);
    // The feed could not be started at all (the program is missing): the
    // milliseconds until the next try, or -1 when none is wanted.
    int StartFailed(long long nowMs);

    struct TExit {
        std::string LogLine;   // for the log page
        int RestartInMs = -1;  // -1: no restart
        bool AnotherFeed = false;
    };
    // The feed ended: exitCode when it exited, signal when a signal ended it.
    // stopping: Tobrel stopped it on purpose.
    TExit Exited(long long nowMs, int exitCode, int signal, bool stopping);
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
