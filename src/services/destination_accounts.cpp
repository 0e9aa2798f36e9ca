/*
 * Keeps the destination accounts sorted by the service table's row and then by number. Add inserts
 * a new account at its sorted place with the lowest free number from 2. Remove takes out only
 * accounts numbered above 1, so each service's first account stays.
 */
#include "services/destination_accounts.h"

#include <algorithm>

#include "services/services.h"

namespace tobrel {

namespace {

// The place of an account in the order: its service's row, then its number.
std::pair<std::size_t, int> Order(const TAccount& account) {
    const auto& services = Services();
    // A service missing from the table gets row services.size(), which sorts its accounts after
    // every known service.
    std::size_t row = services.size();
    for (std::size_t i = 0; i < services.size(); ++i)
        if (services[i].Name == account.Service)
            row = i;
    return {row, account.Number};
}

} // namespace

std::string TAccount::Name() const {
    // Number 1 or below is the bare service name: "Misskey", then "Misskey.2".
    return Number <= 1 ? Service : Service + "." + std::to_string(Number);
}

const std::string& TAccount::Value(const std::string& key) const {
    // A static empty string lets a missing key return a reference that stays valid after the call.
    static const std::string none;
    const auto found = Values.find(key);
    return found == Values.end() ? none : found->second;
}

TDestinationAccounts TDestinationAccounts::Defaults() {
    TDestinationAccounts accounts;
    for (const TService& service : Services())
        accounts.Accounts.push_back(DefaultAccount(service, 1));
    return accounts;
}

TAccount* TDestinationAccounts::Find(const std::string& name) {
    for (TAccount& account : Accounts)
        if (account.Name() == name)
            return &account;
    return nullptr;
}

const TAccount* TDestinationAccounts::Find(const std::string& name) const {
    // Reuses the non-const lookup; nothing is changed through it.
    return const_cast<TDestinationAccounts*>(this)->Find(name);
}

TAccount& TDestinationAccounts::Add(const std::string& service) {
    const TService* found = FindService(service);
    int number = 2;
    // Counts up from 2 until no account of this service holds the number; with Misskey.2 and
    // Misskey.4 present, the new one gets 3.
    for (bool taken = true; taken; number += taken ? 1 : 0) {
        taken = false;
        for (const TAccount& account : Accounts)
            taken = taken || (account.Service == service && account.Number == number);
    }
    TAccount added;
    if (found != nullptr) {
        added = DefaultAccount(*found, number);
    } else {
        added.Service = service;
        added.Number = number;
    }
    // upper_bound puts the new account after any account of equal order.
    const auto place = std::upper_bound(
        Accounts.begin(), Accounts.end(), added,
        [](const TAccount& a, const TAccount& b) { return Order(a) < Order(b); });
    return *Accounts.insert(place, std::move(added));
}

bool TDestinationAccounts::Remove(const std::string& name) {
    return std::erase_if(Accounts, [&name](const TAccount& account) {
               return account.Number > 1 && account.Name() == name;
           }) > 0;
}

} // namespace tobrel
