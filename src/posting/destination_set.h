#pragma once

#include <memory>
#include <vector>

#include "posting/bluesky_destination.h"
#include "posting/destination_accounts.h"
#include "posting/mastodon_destination.h"
#include "posting/misskey_destination.h"

namespace tobrel {

// The further destinations of the program: their accounts as the settings
// keep them and the "投稿設定" page edits them, and a destination for each,
// made anew when its account changes (a Bluesky session lives as long as its
// account stays the same).
class TDestinationSet {
public:
    enum TKind { dkMisskey, dkMastodon, dkBluesky };

    TDestinationSet(TMessageCallBack messageCallBack, TDestinationLink link = {});

    TDestinationAccounts& Accounts() { return FAccounts; }
    const TDestinationAccounts& Accounts() const { return FAccounts; }
    // The trust store and time-outs; the destinations are made anew.
    void SetLink(TDestinationLink link);
    void SetPump(TPumpCallBack pump);

    TMisskeyDestination& Misskey();
    TMastodonDestination& Mastodon();
    TBlueskyDestination& Bluesky();
    // All three, enabled or not, in this order.
    std::vector<TConversingDestination*> All();
    // Checks the account of one destination (the "接続テスト" button).
    TConnectionCheck CheckConnection(TKind kind);

private:
    template <class TDest, class TAccount>
    TDest& Current(std::unique_ptr<TDest>& destination, const TAccount& account);

    TMessageCallBack FMessageCallBack;
    TDestinationLink FLink;
    TPumpCallBack FPump;
    TDestinationAccounts FAccounts;
    std::unique_ptr<TMisskeyDestination> FMisskey;
    std::unique_ptr<TMastodonDestination> FMastodon;
    std::unique_ptr<TBlueskyDestination> FBluesky;
};

} // namespace tobrel
