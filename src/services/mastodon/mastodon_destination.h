#pragma once

#include "services/common/conversing_destination.h"
#include "services/destination_accounts.h"

namespace tobrel {

// Posts statuses to a Mastodon server with the account's access token
// (Authorization: Bearer). The picture goes first (POST /api/v2/media, with
// its description, at most 1500 characters cut between whole entries; a
// description the server refuses (422) is left off and the picture sent
// again, with an Info line); an
// answer 202 means the server still processes it, and the picture is asked
// after (GET /api/v1/media/{id}) until its url is set, for at most 10 s; then
// the status (POST /api/v1/statuses) goes in the account's visibility, in
// language "ja", with the picture's id or, after a failure or the 10 s,
// without it. The status carries an Idempotency-Key made
// from the bulletin's key and this destination's name, so a retry of the
// same bulletin can never post twice. Each post works on its own copy of the
// account; a picture step that gets no answer at all ends the try, and a 429
// carries the time its limit resets (X-RateLimit-Reset). Reports "Mastodon/Media",
// "Mastodon/Status" and, for the account check, "Mastodon/Account".
class TMastodonDestination : public TConversingDestination {
public:
    // name: the account's name in the logs ("Mastodon", "Mastodon.2").
    TMastodonDestination(TMastodonAccount account, TMessageCallBack messageCallBack,
                        TDestinationLink link = {}, std::string name = "Mastodon");

    // Switched on, and the account filled in.
    bool Enabled() const override {
        return FAccount.Enabled && !FAccount.Host.empty() && !FAccount.Token.empty();
    }
    // A status of at most 500 characters (graphemes), a server's default.
    bool TextFits(const std::string& text) const override;
    std::unique_ptr<TPostConversation> NewPost(const TPostRequest& request) override;
    std::string ServerHost() const override { return FAccount.Host; }
    TConnectionCheck CheckConnection() override;

    const TMastodonAccount& Account() const { return FAccount; }
    void SetAccount(TMastodonAccount account) { FAccount = std::move(account); }
    // How long the processing of a picture is waited for, and the pause
    // between two questions (10 s and 500 ms; tests shorten them).
    void SetMediaWait(std::chrono::milliseconds limit, std::chrono::milliseconds pause);

private:
    class TPost;
    std::string AuthorizationHeader() const;

    TMastodonAccount FAccount;
    std::chrono::milliseconds FMediaLimit{10000};
    std::chrono::milliseconds FMediaPause{500};
};

} // namespace tobrel
