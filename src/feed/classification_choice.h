#pragma once

#include <string>
#include <vector>

namespace tobrel {

// Which DM-D.S.S classifications the feed asks for. It asks for the
// settings' list; when the service refuses the classifications beyond the
// early warnings (402: no contract, 403: a key without the right) or grants
// fewer than were asked for, the feed goes on with the early warnings alone
// and does not ask for the others again while it runs: every reconnect
// would otherwise be refused first.
class TClassificationChoice {
  public:
    explicit TClassificationChoice(std::vector<std::string> wanted);

    // The classifications the next ticket request names.
    std::vector<std::string> ToAsk() const;

    // A request for ToAsk() was refused with this status. True when the feed
    // should ask again at once, without the classifications beyond the early
    // warnings (they are given up).
    bool Refused(int status);
    // A request for ToAsk() was granted with these classifications (the
    // answer's list; empty when it names none). False when nothing changed;
    // true when some asked for were left out (they are given up).
    bool Granted(const std::vector<std::string>& granted);

    // What this run gave up, in the order of the settings.
    const std::vector<std::string>& GivenUp() const { return FGivenUp; }
    // For the "受信" page: which information does not come, and why; empty
    // when nothing was given up.
    std::string Notice() const;

    // The early warnings' own classifications (eew.*); the feed never gives
    // them up.
    static bool IsEarlyWarning(const std::string& classification);

  private:
    std::vector<std::string> FWanted;
    std::vector<std::string> FGivenUp;
};

} // namespace tobrel
