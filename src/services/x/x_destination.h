#pragma once

#include <string>

#include "services/common/destination.h"

namespace tobrel {

class TTwitterBot;

// X's name as a destination: in the logs, the quakes remembered and the
// list of accounts.
inline constexpr char XDestinationName[] = "X";

// X as a posting destination: the Twitter client, through the API that the
// posting settings name (the client asks them itself). Enabled while X is
// switched on (switchedOn, the posting settings' TwitterEnabled, read at each
// post) and the client is authorised. Its posts run as conversations on
// the transport of the client, beside its one blocking operation.
class TXDestination : public TDestination {
public:
    TXDestination(TTwitterBot& bot, const bool& switchedOn)
        : FBot(bot), FSwitchedOn(switchedOn) {}

    std::string Name() const override { return XDestinationName; }
    bool Enabled() const override;
    // At most 280 by X's weighted count.
    bool TextFits(const std::string& text) const override;
    TPostResult Post(const TPostRequest& request) override;
    void StartPost(const TPostRequest& request, THttpsPool& pool, TPostDone done) override;
    // The API host while X is enabled and posts go through v2 (the v1.1
    // client opens a connection per operation).
    std::optional<TWarmTarget> WarmTarget() const override;

private:
    TTwitterBot& FBot;
    const bool& FSwitchedOn;
};

} // namespace tobrel
