#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "services/common/conversing_destination.h"

namespace tobrel {

// A Discord channel's incoming webhook as the [Discord] section keeps it. The
// address is the secret (its last part is the webhook's token): stored
// scrambled, never logged. Forum: the webhook points into a forum channel,
// where each quake opens a thread of its own.
struct TDiscordAccount {
    bool Enabled = false;
    std::string WebhookUrl;
    bool Forum = false;
    bool operator==(const TDiscordAccount&) const = default;
};

// A webhook's address taken apart: https://HOST[:port]/api/webhooks/ID/TOKEN.
struct TDiscordWebhook {
    std::string Host; // host[:port]
    std::string Id;
    std::string Token;
    // The address to execute or read the webhook, without a query.
    std::string Url() const;
};
// The webhook of an address of that form (any host, https only); nothing with
// the reason (Japanese, never repeating the address) otherwise.
std::optional<TDiscordWebhook> ReadDiscordWebhookUrl(const std::string& url, std::string& reason);

// Posts to a Discord channel through its incoming webhook: each post is one
// execution with wait=true, the text as content (mentions never triggered:
// allowed_mentions empty), the picture as files[0] with its description
// (attachments[0].description, at most 1024 characters cut between whole
// entries; a description the server refuses is left off and the post sent
// again, with an Info line) and an embed in the colour of the report's
// intensity or tsunami grade (see ReportGrade) that shows the picture.
// Webhooks have no replies: later reports of a quake are new messages; in a
// forum (Forum=1) the quake's first post opens a thread named after the
// quake (thread_name, see ForumThreadName) and the later ones go into it
// (thread_id), whatever ReplyChain says; a thread that is gone (deleted or
// locked) makes the next report open a new one. When an answer says the
// webhook's bucket is used up (X-RateLimit-Remaining 0), the next post waits
// for X-RateLimit-Reset-After (up to 10 s; a longer wait ends the try without
// a request, as a 429 would); a 429 carries retry_after as the time its limit
// resets. Discord offers no idempotency key, and a webhook cannot read its
// channel: a try that may have posted is not tried again
// (RetriesSafely). An address not of the webhook form is refused before
// any request, and the token never reaches a log. Reports "Discord/Execute"
// and, for the account check (GET of the webhook), "Discord/Webhook".
class TDiscordDestination : public TConversingDestination {
public:
    // The longest wait for a used-up bucket within a try.
    static constexpr std::chrono::seconds LongestBucketWait{10};

    // name: the account's name in the logs ("Discord", "Discord.2").
    TDiscordDestination(TDiscordAccount account, TMessageCallBack messageCallBack,
                        TDestinationLink link = {}, std::string name = "Discord");

    bool Enabled() const override { return FAccount.Enabled && !FAccount.WebhookUrl.empty(); }
    // A message of at most 2000 characters (counted as UTF-16 code units,
    // never more than Discord's count).
    bool TextFits(const std::string& text) const override;
    bool RetriesSafely() const override { return false; }
    bool ChainsAlways() const override { return FAccount.Forum; }
    std::unique_ptr<TPostConversation> NewPost(const TPostRequest& request) override;
    std::string ServerHost() const override;
    TConnectionCheck CheckConnection() override;

    const TDiscordAccount& Account() const { return FAccount; }
    // Another webhook forgets the old one's rate limit.
    void SetAccount(TDiscordAccount account);

private:
    class TPost;
    // Notes what an answer says of the webhook's rate limit.
    void NoteRateLimit(const THttpResponse& response);

    TDiscordAccount FAccount;
    // While set and in the future, the webhook's bucket is used up.
    std::optional<std::chrono::steady_clock::time_point> FBucketEmptyUntil;
};

} // namespace tobrel
