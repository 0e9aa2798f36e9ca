#pragma once

#include <string>

#include "services/common/conversing_destination.h"

namespace tobrel {

// A receiver of the user's own (home automation, a club's bot, a pager) as
// the [Webhook] section keeps it: its https:// address and the secret the
// bodies are signed with (stored scrambled, never sent, never logged).
struct TWebhookAccount {
    bool Enabled = false;
    std::string Url;
    std::string Secret;
    bool operator==(const TWebhookAccount&) const = default;
};

// POSTs each bulletin to the receiver as JSON (see WebhookBody), signed the
// Standard Webhooks way: "webhook-id: <id>", "webhook-timestamp: <seconds
// since 1970 of this try>" and "webhook-signature: v1,<base64 HMAC-SHA256 of
// id.timestamp.body>" (the key: StandardWebhookKey of the secret), so that a
// receiver checks the body, the id and the time, refuses a delivery older
// than its window and drops a repeat by the signed id. For receivers of the
// older form the same request also carries "X-Tobrel-Signature:
// sha256=<hex HMAC-SHA256 of the exact body with the secret as written>" and
// "X-Tobrel-Delivery: <id>". The id and the body are the same on every try
// of one bulletin. Any 2xx answer delivers; a try whose answer was lost is
// tried again like any other passing failure, since the delivery id tells
// the receiver it has it already (RetriesSafely). The text is never cut. An
// address that is not https://, names a user or password, or a fragment, and
// a secret "whsec_" without base64 after it, are refused before any request.
// Reports "Webhook/Deliver" and, for the account check (a signed body of
// kind "ping"), "Webhook/Ping".
class TWebhookDestination : public TConversingDestination {
public:
    // name: the account's name in the logs ("Webhook", "Webhook.2").
    TWebhookDestination(TWebhookAccount account, TMessageCallBack messageCallBack,
                        TDestinationLink link = {}, std::string name = "Webhook");

    bool Enabled() const override {
        return FAccount.Enabled && !FAccount.Url.empty() && !FAccount.Secret.empty();
    }
    std::unique_ptr<TPostConversation> NewPost(const TPostRequest& request) override;
    std::string ServerHost() const override;
    TConnectionCheck CheckConnection() override;

    const TWebhookAccount& Account() const { return FAccount; }
    void SetAccount(TWebhookAccount account) { FAccount = std::move(account); }

private:
    class TPost;
    // The signed request of a body to the account's address.
    static THttpRequest SignedRequest(const TWebhookAccount& account, const std::string& body,
                                      const std::string& delivery);

    TWebhookAccount FAccount;
};

} // namespace tobrel
