// The reply chain (ReplyChain): each later post of a quake on a destination
// replies to the one before it there.
#include "posting/posting_policy.h"

namespace tobrel {

TReplyTarget TPostingPolicy::ReplyTarget(const std::string& destination, const std::string& quake,
                                         bool always) {
    if (!ReplyChainFor(destination) && !always)
        return {};
    Forget();
    const TOnDestination* on = FindOn(destination, quake);
    return on == nullptr ? TReplyTarget{} : on->Chain;
}

void TPostingPolicy::ExtendChain(TReplyTarget& chain, const TPostRef& post, bool replied) {
    if (post.Empty())
        return;
    if (!replied || chain.Root.Empty())
        chain.Root = post;
    chain.Parent = post;
}

} // namespace tobrel
