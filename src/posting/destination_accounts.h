#pragma once

#include <string>

namespace tobrel {

// The further destinations as the [Misskey], [Mastodon] and [Bluesky]
// sections keep them and the "投稿設定" page edits them. Hosts may carry
// ":port". Secrets are plain here; only the settings file holds them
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

struct TDestinationAccounts {
    TMisskeyAccount Misskey;
    TMastodonAccount Mastodon;
    TBlueskyAccount Bluesky;
    bool operator==(const TDestinationAccounts&) const = default;
};

} // namespace tobrel
