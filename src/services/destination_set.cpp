/*
 * Owns one destination per account and keeps them in step with the accounts. SetAccounts makes a
 * destination for each new account of a known service and applies every account to its
 * destination; no destination is ever destroyed. The link and pump are stored and passed on to
 * every destination, including those made later.
 */
#include "services/destination_set.h"

#include "services/services.h"

namespace tobrel {

TDestinationSet::TDestinationSet(TMessageCallBack messageCallBack, TDestinationLink link)
    : FMessageCallBack(std::move(messageCallBack)), FLink(std::move(link)) {
    SetAccounts(TDestinationAccounts::Defaults());
}

void TDestinationSet::SetAccounts(const TDestinationAccounts& accounts) {
    FAccounts = accounts;
    for (const TAccount& account : FAccounts.Accounts) {
        const TService* service = FindService(account.Service);
        // An account of a service missing from the table gets no destination.
        if (service == nullptr)
            continue;
        TConversingDestination* destination = Find(account.Name());
        if (destination == nullptr) {
            FDestinations.push_back(service->Make(account.Name(), FMessageCallBack, FLink));
            destination = FDestinations.back().get();
            // The pump is set and the account applied before FAdded runs, so the listener sees a
            // destination that is already set up.
            if (FPump)
                destination->SetPump(FPump);
            service->Apply(*destination, account);
            if (FAdded)
                FAdded(*destination);
            continue;
        }
        service->Apply(*destination, account);
    }
    // An account taken away leaves its destination switched off.
    for (const auto& destination : FDestinations) {
        // A destination whose account is still listed was already updated above.
        if (FAccounts.Find(destination->Name()) != nullptr)
            continue;
        const std::string name = destination->Name();
        // The service name is the part before the first dot: "Misskey.2" gives "Misskey"; with no
        // dot, npos keeps the whole name.
        const auto dot = name.find('.');
        if (const TService* service = FindService(name.substr(0, dot))) {
            // Applies the service's default first account to the destination, which keeps its own
            // name.
            TAccount gone = DefaultAccount(*service, 1);
            service->Apply(*destination, gone);
        }
    }
}

void TDestinationSet::SetLink(const TDestinationLink& link) {
    FLink = link;
    for (const auto& destination : FDestinations)
        destination->SetLink(link);
}

void TDestinationSet::SetPump(TPumpCallBack pump) {
    FPump = pump;
    for (const auto& destination : FDestinations)
        destination->SetPump(pump);
}

std::vector<TConversingDestination*> TDestinationSet::All() {
    std::vector<TConversingDestination*> all;
    for (const auto& destination : FDestinations)
        all.push_back(destination.get());
    return all;
}

TConversingDestination* TDestinationSet::Find(const std::string& name) {
    for (const auto& destination : FDestinations)
        if (destination->Name() == name)
            return destination.get();
    return nullptr;
}

std::string TDestinationSet::Identity(const std::string& name) const {
    const TAccount* account = FAccounts.Find(name);
    return account == nullptr ? std::string() : AccountIdentity(*account);
}

TConnectionCheck TDestinationSet::CheckConnection(const std::string& name) {
    // An unknown name fails here before any destination is looked up.
    if (FAccounts.Find(name) == nullptr)
        return {false, "no account " + name};
    TConversingDestination* destination = Find(name);
    // An account can exist without a destination when its service is not in the table; that fails
    // the same way.
    return destination ? destination->CheckConnection() : TConnectionCheck{false, "no account " + name};
}

} // namespace tobrel
