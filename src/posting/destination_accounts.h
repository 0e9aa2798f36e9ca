#pragma once

#include <string>

namespace tobrel {

// The further destinations as the [Misskey], [Mastodon] and [Bluesky]
// sections keep them and the "投稿設定" page edits them. Hosts may carry
// ":port". Secrets are plain here; only the settings file holds them
// enciphered.
struct TMisskeyAccount {
    bool Enabled = false;
    std::string Host = "misskey.io";
    std::string Token;
    std::string Visibility = "public"; // "public" or "home"
};

struct TMastodonAccount {
    bool Enabled = false;
    std::string Host;
    std::string Token;
    std::string Visibility = "public"; // "public" or "unlisted"
};

struct TBlueskyAccount {
    bool Enabled = false;
    std::string Host = "bsky.social";
    std::string Handle;
    std::string AppPassword;
};

struct TDestinationAccounts {
    TMisskeyAccount Misskey;
    TMastodonAccount Mastodon;
    TBlueskyAccount Bluesky;
};

} // namespace tobrel
