/*
 * Builds the table of services once. Each row holds a service's name, its default host, the
 * account keys the settings show (defaults, choices, hints, validators), how to make its
 * destination and apply an edited account to it, and Place, the parts that identify an account.
 * Service ties a destination class to a convert lambda. Services keeps the table as a
 * function-local static, FindService looks a row up by name without regard to ASCII case,
 * DefaultAccount fills a new account from the key defaults, and AccountIdentity passes Place's
 * parts to PlaceIdentity.
 */
#include "services/services.h"

#include <type_traits>

#include "common/text_encoding.h"
#include "services/bluesky/bluesky_destination.h"
#include "services/common/account_place.h"
#include "services/common/https_url.h"
#include "services/discord/discord_destination.h"
#include "services/mastodon/mastodon_destination.h"
#include "services/misskey/misskey_destination.h"
#include "services/telegram/telegram_destination.h"
#include "services/webhook/webhook_body.h"
#include "services/webhook/webhook_destination.h"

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
    service.Make = [](const std::string& account, TMessageCallBack messageCallBack,
                      const TDestinationLink& link) {
        return std::make_unique<TDestinationClass>(TTyped{}, std::move(messageCallBack), link,
                                                   account);
    };
    service.Apply = [convert](TConversingDestination& destination, const TAccount& account) {
        // Precondition: destination must be one this row's Make built, because the static_cast
        // does no check.
        static_cast<TDestinationClass&>(destination).SetAccount(convert(account));
    };
    return service;
}

// A server and the account its token is for; the token's digest stands for
// the account, as the server is not asked.
std::vector<std::string> HostAndToken(const TAccount& account) {
    // The host is lowercased so hosts differing only in case give one identity; the token is kept
    // as typed.
    return {AsciiLower(account.Host), account.Value("Token")};
}

TAccountKey Token() {
    return {"Token", "アクセストークン", TAccountKeyKind::akSecret, "", {}, "", ""};
}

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
            // Switch reads the akSwitch key, whose default is "0".
            return TMisskeyAccount{account.Enabled, account.Host, account.Value("Token"),
                                   account.Value("Visibility"), account.Switch("LocalOnly")};
        }));
    // Two Misskey accounts with the same host and token share one identity.
    services.back().Place = HostAndToken;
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
    services.back().Place = HostAndToken;
    services.push_back(Service<TBlueskyDestination>(
        "Bluesky", "bsky.social",
        {{"Handle", "ハンドル", TAccountKeyKind::akText, "", {}, "", ""},
         {"AppPassword", "アプリパスワード", TAccountKeyKind::akSecret, "", {}, "", ""}},
        [](const TAccount& account) {
            return TBlueskyAccount{account.Enabled, account.Host, account.Value("Handle"),
                                   account.Value("AppPassword")};
        }));
    services.back().Place = [](const TAccount& account) {
        // The handle is lowercased as well as the host, so handles differing in case count as one
        // account.
        return std::vector<std::string>{AsciiLower(account.Host), AsciiLower(account.Value("Handle"))};
    };
    TService discord = Service<TDiscordDestination>(
        "Discord", "",
        {{"WebhookUrl", "ウェブフック URL", TAccountKeyKind::akSecret, "", {},
          "チャンネルの「連携サービス」→「ウェブフック」でコピーした URL", "",
          [](const std::string& url) {
              std::string reason;
              // An empty URL passes, and a bad one returns ReadDiscordWebhookUrl's reason; an
              // empty string means valid.
              return url.empty() || ReadDiscordWebhookUrl(url, reason) ? std::string() : reason;
          }},
         {"Forum", "フォーラム", TAccountKeyKind::akSwitch, "0", {}, "",
          "ウェブフックがフォーラムチャンネルを指すとき: "
          "地震ごとにスレッドを作り、続報をそのスレッドに投稿します"}},
        [](const TAccount& account) {
            return TDiscordAccount{account.Enabled, account.Value("WebhookUrl"),
                                   account.Switch("Forum")};
        });
    // Discord has no host field, since the webhook URL names the server.
    discord.HasHost = false;
    discord.Place = [](const TAccount& account) {
        // The whole webhook URL, unchanged, is the identity.
        return std::vector<std::string>{account.Value("WebhookUrl")};
    };
    services.push_back(std::move(discord));
    services.push_back(Service<TTelegramDestination>(
        "Telegram", "api.telegram.org",
        {{"Token", "ボットトークン", TAccountKeyKind::akSecret, "", {}, "", "",
          [](const std::string& token) {
              return token.empty() || IsTelegramToken(token)
                         ? std::string()
                         : std::string("@BotFather が示した 123456789:AA… の形ではありません");
          }},
         {"ChatId", "チャット ID", TAccountKeyKind::akText, "", {},
          "公開チャンネルは @名前、それ以外は数字の ID（-100…）", "",
          [](const std::string& chat) {
              return chat.empty() || IsTelegramChatId(chat)
                         ? std::string()
                         : std::string("@名前（5〜32 文字）か数字の ID ではありません");
          }}},
        [](const TAccount& account) {
            return TTelegramAccount{account.Enabled, account.Host, account.Value("Token"),
                                    account.Value("ChatId")};
        }));
    // The bot is the digits before the token's ":"; a new token of the same
    // bot posts to the same chat.
    services.back().Place = [](const TAccount& account) {
        const std::string& token = account.Value("Token");
        // For "123456789:AA…" the bot part is "123456789". A token without ':' is used whole,
        // since find gives npos. The chat id is not lowercased.
        return std::vector<std::string>{AsciiLower(account.Host), token.substr(0, token.find(':')),
                                        account.Value("ChatId")};
    };
    TService webhook = Service<TWebhookDestination>(
        "Webhook", "",
        {{"Url", "受信先 URL", TAccountKeyKind::akText, "", {}, "", "",
          [](const std::string& url) {
              std::string reason;
              // As with Discord, an empty URL passes until it is filled in.
              return url.empty() || ReadHttpsUrl(url, reason) ? std::string() : reason;
          }},
         {"Secret", "署名の Secret", TAccountKeyKind::akSecret, "", {},
          "受信先が署名を確かめる鍵（長く推測できない文字列、または whsec_ と Base64）",
          "", WebhookSecretProblem}},
        [](const TAccount& account) {
            // Webhook accounts carry no host; the Url holds it.
            return TWebhookAccount{account.Enabled, account.Value("Url"), account.Value("Secret")};
        });
    webhook.HasHost = false;
    webhook.Place = [](const TAccount& account) {
        return std::vector<std::string>{account.Value("Url")};
    };
    services.push_back(std::move(webhook));
    return services;
}

} // namespace

const std::vector<TService>& Services() {
    // Built on the first call (initialization of a function-local static is thread-safe since
    // C++11), so pointers FindService returns stay valid for the program's life.
    static const std::vector<TService> services = MakeServices();
    return services;
}

const TService* FindService(std::string_view name) {
    for (const TService& service : Services())
        if (AsciiLower(service.Name) == AsciiLower(name))
            return &service;
    return nullptr;
}

TAccount DefaultAccount(const TService& service, int number) {
    TAccount account;
    account.Service = service.Name;
    account.Number = number;
    account.Host = service.DefaultHost;
    for (const TAccountKey& key : service.Keys)
        account.Values[key.Key] = key.Default;
    return account;
}

std::string AccountIdentity(const TAccount& account) {
    const TService* service = FindService(account.Service);
    // Each of the six rows sets Place, so the result is empty only for a service name not in the
    // table.
    if (service == nullptr || !service->Place)
        return {};
    // The row's Name is passed rather than account.Service, so the identity does not depend on how
    // the name was cased.
    return PlaceIdentity(service->Name, service->Place(account));
}

} // namespace tobrel
