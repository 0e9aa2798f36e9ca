#include "posting/destination_set.h"

namespace tobrel {

TDestinationSet::TDestinationSet(TMessageCallBack messageCallBack, TDestinationLink link)
    : FMessageCallBack(std::move(messageCallBack)), FLink(std::move(link)) {}

void TDestinationSet::SetLink(TDestinationLink link) {
    FLink = std::move(link);
    FMisskey.reset();
    FMastodon.reset();
    FBluesky.reset();
}

void TDestinationSet::SetPump(TPumpCallBack pump) {
    FPump = std::move(pump);
    for (TConversingDestination* destination : All())
        destination->SetPump(FPump);
}

template <class TDest, class TAccount>
TDest& TDestinationSet::Current(std::unique_ptr<TDest>& destination, const TAccount& account) {
    if (!destination || !(destination->Account() == account)) {
        destination = std::make_unique<TDest>(account, FMessageCallBack, FLink);
        destination->SetPump(FPump);
    }
    return *destination;
}

TMisskeyDestination& TDestinationSet::Misskey() {
    return Current(FMisskey, FAccounts.Misskey);
}

TMastodonDestination& TDestinationSet::Mastodon() {
    return Current(FMastodon, FAccounts.Mastodon);
}

TBlueskyDestination& TDestinationSet::Bluesky() {
    return Current(FBluesky, FAccounts.Bluesky);
}

std::vector<TConversingDestination*> TDestinationSet::All() {
    return {&Misskey(), &Mastodon(), &Bluesky()};
}

TConnectionCheck TDestinationSet::CheckConnection(TKind kind) {
    switch (kind) {
    case dkMisskey:
        return Misskey().CheckConnection();
    case dkMastodon:
        return Mastodon().CheckConnection();
    case dkBluesky:
        break;
    }
    return Bluesky().CheckConnection();
}

} // namespace tobrel
