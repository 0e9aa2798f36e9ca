#pragma once

#include <map>
#include <string>
#include <vector>

#include "rules/account_rules.h"

namespace tobrel {

// What each further destination's client takes of its account. Hosts may
// carry ":port". Secrets are plain here; only the settings file holds them
// scrambled (which is no encryption: the file's mode 0600 protects them).
struct TMisskeyAccount {
    bool Enabled = false;
    std::string Host = "misskey.io";
    std::string Token;
    std::string Visibility = "public"; // "public", "home" or "followers"
    bool LocalOnly = false;            // 連合なし: the note stays on its server
    bool operator==(const TMisskeyAccount&) const = default;
};

struct TMastodonAccount {
    bool Enabled = false;
    std::string Host;
    std::string Token;
    std::string Visibility = "public"; // "public", "unlisted" or "private"
    bool operator==(const TMastodonAccount&) const = default;
};

struct TBlueskyAccount {
    bool Enabled = false;
    std::string Host = "bsky.social";
    std::string Handle;
    std::string AppPassword;
    bool operator==(const TBlueskyAccount&) const = default;
};

// One account of a further destination as its section keeps it and the
// "投稿設定" page edits it: the first of a service in [Misskey], each further
// one in [Misskey.2], [Misskey.3] … The service's own keys (services.h) are
// held as text: a switch is "1" or "0", a secret plain.
struct TAccount {
    std::string Service; // as the service table names it: "Misskey"
    int Number = 1;      // 1: [Misskey]; 2 and on: [Misskey.2] …
    bool Enabled = false;
    std::string Host;
    std::map<std::string, std::string> Values;
    TAccountRules Rules;

    // "Misskey", "Misskey.2": the section and the name in the logs.
    std::string Name() const;
    const std::string& Value(const std::string& key) const;
    bool Switch(const std::string& key) const { return Value(key) == "1"; }
    bool operator==(const TAccount&) const = default;
};

// Every account of the further destinations, in the order of the service
// table and then by number; each service has its first account.
struct TDestinationAccounts {
    std::vector<TAccount> Accounts;

    // The first account of each service, with its defaults.
    static TDestinationAccounts Defaults();
    TAccount* Find(const std::string& name);
    const TAccount* Find(const std::string& name) const;
    // A further account of service with the lowest free number, its
    // defaults and switched off, in its place in the order.
    TAccount& Add(const std::string& service);
    // Takes a further account out; the first of a service stays.
    bool Remove(const std::string& name);
    bool operator==(const TDestinationAccounts&) const = default;
};

} // namespace tobrel
