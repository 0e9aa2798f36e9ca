/*
 * Holds the three destination objects together with the account record they were built from, and
 * passes each change of accounts, link or pump on to the destinations. All() lists them in a fixed
 * order for the loops here. CheckConnection sends a check to one of them.
 */
#include "posting/destination_set.h"

namespace tobrel {

// FAccounts is declared before the destinations, so it is already default-built when its parts are
// handed over here. Each destination therefore starts with default accounts until SetAccounts is
// called.
TDestinationSet::TDestinationSet(TMessageCallBack messageCallBack, TDestinationLink link)
    : FMisskey(FAccounts.Misskey, messageCallBack, link),
      FMastodon(FAccounts.Mastodon, messageCallBack, link),
      FBluesky(FAccounts.Bluesky, messageCallBack, link) {}

// The copy in FAccounts is what Accounts() returns, and each destination is set on its own, so the
// two must change together.
void TDestinationSet::SetAccounts(const TDestinationAccounts& accounts) {
    FAccounts = accounts;
    FMisskey.SetAccount(accounts.Misskey);
    FMastodon.SetAccount(accounts.Mastodon);
    FBluesky.SetAccount(accounts.Bluesky);
}

void TDestinationSet::SetLink(const TDestinationLink& link) {
    for (TConversingDestination* destination : All())
        destination->SetLink(link);
}

void TDestinationSet::SetPump(TPumpCallBack pump) {
    for (TConversingDestination* destination : All())
        destination->SetPump(pump);
}

TConnectionCheck TDestinationSet::CheckConnection(TKind kind) {
    switch (kind) {
    case dkMisskey:
        return FMisskey.CheckConnection();
    case dkMastodon:
        return FMastodon.CheckConnection();
    // Breaking out makes Bluesky the fallback, also for a value outside the enum.
    case dkBluesky:
        break;
    }
    return FBluesky.CheckConnection();
}

} // namespace tobrel
