#pragma once

#include <vector>

#include "posting/bluesky_destination.h"
#include "posting/destination_accounts.h"
#include "posting/mastodon_destination.h"
#include "posting/misskey_destination.h"

namespace tobrel {

// The further destinations of the program and their accounts, as the
// settings keep them and the "投稿設定" page edits them. The destinations
// live as long as the set, so the posting path may hold them; a changed
// account goes into its destination at once (another Bluesky account drops
// the session).
class TDestinationSet {
public:
    enum TKind { dkMisskey, dkMastodon, dkBluesky };

    explicit TDestinationSet(TMessageCallBack messageCallBack, TDestinationLink link = {});

    const TDestinationAccounts& Accounts() const { return FAccounts; }
    void SetAccounts(const TDestinationAccounts& accounts);
    // The trust store ([Service] CAFile) and time-outs.
    void SetLink(const TDestinationLink& link);
    void SetPump(TPumpCallBack pump);

    TMisskeyDestination& Misskey() { return FMisskey; }
    TMastodonDestination& Mastodon() { return FMastodon; }
    TBlueskyDestination& Bluesky() { return FBluesky; }
    // All three, enabled or not, in this order.
    std::vector<TConversingDestination*> All() { return {&FMisskey, &FMastodon, &FBluesky}; }
    // Checks the account of one destination (the "接続テスト" button).
    TConnectionCheck CheckConnection(TKind kind);

private:
    TDestinationAccounts FAccounts;
    TMisskeyDestination FMisskey;
    TMastodonDestination FMastodon;
    TBlueskyDestination FBluesky;
};

} // namespace tobrel
