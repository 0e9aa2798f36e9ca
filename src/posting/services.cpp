/*
 * Builds the fixed table of posting services (Misskey, Mastodon and Bluesky) and answers lookups
 * on it. Each row holds a service's name, its default host, the setting keys its accounts carry,
 * and two functions. Make creates a destination of the service's own class holding an empty
 * account of that service's type. Apply converts a generic account into that type and hands it to
 * the destination. Services builds the table once, on its first call; FindService and
 * DefaultAccount read rows from it.
 */
#include "posting/services.h"

#include <type_traits>

#include "common/text_encoding.h"
#include "posting/bluesky_destination.h"
#include "posting/mastodon_destination.h"
#include "posting/misskey_destination.h"

namespace tobrel {

namespace {

// A row whose destinations are of TDestinationClass, each taking the
// service's own account type that convert makes of an account.
template <typename TDestinationClass, typename Convert>
TService Service(std::string name, std::string defaultHost, std::vector<TAccountKey> keys,
                 Convert convert) {
    TService service;
    service.Name = std::move(name);
    service.DefaultHost = std::move(defaultHost);
    service.Keys = std::move(keys);
    using TTyped = std::invoke_result_t<Convert, const TAccount&>;
    // The destination starts with a value-initialized TTyped, so it holds an empty account until
    // Apply gives it the real one.
    service.Make = [](const std::string& account, TMessageCallBack messageCallBack,
                      const TDestinationLink& link) {
        return std::make_unique<TDestinationClass>(TTyped{}, std::move(messageCallBack), link,
                                                   account);
    };
    // Apply captures convert by value. The static_cast is not checked, so destination must have
    // come from this same row's Make.
    service.Apply = [convert](TConversingDestination& destination, const TAccount& account) {
        static_cast<TDestinationClass&>(destination).SetAccount(convert(account));
    };
    return service;
}

// The access-token key that Misskey and Mastodon share, kept as a secret.
TAccountKey Token() {
    return {"Token", "アクセストークン", TAccountKeyKind::akSecret, "", {}, "", ""};
}

// Services returns the rows in this order. Each convert reads its keys by the names listed in the
// same row, so renaming a key means changing it in both places.
std::vector<TService> MakeServices() {
    std::vector<TService> services;
    services.push_back(Service<TMisskeyDestination>(
        "Misskey", "misskey.io",
        {Token(),
         {"Visibility",
          "公開範囲",
          TAccountKeyKind::akChoice,
          "public",
          {{"public", "パブリック"}, {"home", "ホーム"}, {"followers", "フォロワー"}},
          "",
          ""},
         {"LocalOnly", "連合なし", TAccountKeyKind::akSwitch, "0", {}, "",
          "ほかのサーバーには配信せず、このサーバーの中だけに投稿します"}},
        [](const TAccount& account) {
            return TMisskeyAccount{account.Enabled, account.Host, account.Value("Token"),
                                   account.Value("Visibility"), account.Switch("LocalOnly")};
        }));
    // The default host is empty, so DefaultAccount leaves Host empty for a new Mastodon account.
    services.push_back(Service<TMastodonDestination>(
        "Mastodon", "",
        {Token(),
         {"Visibility",
          "公開範囲",
          TAccountKeyKind::akChoice,
          "public",
          {{"public", "公開"}, {"unlisted", "未収載"}, {"private", "フォロワー限定"}},
          "ボットには「未収載」での投稿を求めるサーバーが多くあります。"
          "サーバーのルールを確かめてください。",
          ""}},
        [](const TAccount& account) {
            return TMastodonAccount{account.Enabled, account.Host, account.Value("Token"),
                                    account.Value("Visibility")};
        }));
    // Bluesky signs in with a handle and an app password instead of a token.
    services.push_back(Service<TBlueskyDestination>(
        "Bluesky", "bsky.social",
        {{"Handle", "ハンドル", TAccountKeyKind::akText, "", {}, "", ""},
         {"AppPassword", "アプリパスワード", TAccountKeyKind::akSecret, "", {}, "", ""}},
        [](const TAccount& account) {
            return TBlueskyAccount{account.Enabled, account.Host, account.Value("Handle"),
                                   account.Value("AppPassword")};
        }));
    return services;
}

} // namespace

// The function-local static is built on the first call and lives until exit, so references and
// pointers into the table stay valid.
const std::vector<TService>& Services() {
    static const std::vector<TService> services = MakeServices();
    return services;
}

// Both sides are lowercased before comparing, so "misskey" finds the "Misskey" row. Null when no
// row matches.
const TService* FindService(std::string_view name) {
    for (const TService& service : Services())
        if (AsciiLower(service.Name) == AsciiLower(name))
            return &service;
    return nullptr;
}

// Every key of the row gets its default value. Fields not set here keep TAccount's own defaults.
TAccount DefaultAccount(const TService& service, int number) {
    TAccount account;
    account.Service = service.Name;
    account.Number = number;
    account.Host = service.DefaultHost;
    for (const TAccountKey& key : service.Keys)
        account.Values[key.Key] = key.Default;
    return account;
}

} // namespace tobrel
