#pragma once

#include <optional>

#include "services/bluesky/bluesky_answer.h"
#include "services/common/conversing_destination.h"
#include "services/destination_accounts.h"

namespace tobrel {

// Posts to Bluesky through the account's server (AT Protocol XRPC). The
// session (createSession with the handle and app password) is kept between
// posts; each post works on its own copy of the account and session, and a
// session it renews is kept only while the account is still the same. A call
// answered 400 or 401 with "ExpiredToken" refreshes the session
// (refreshSession with the refresh token) and is sent again; when refreshing
// fails, or the answer is "InvalidToken" or "AuthenticationRequired", one new
// session is created. The picture goes up first as a blob (uploadBlob), then
// the post (createRecord) with its text cut to 300 graphemes, a facet per
// link and hashtag, the picture with its description (alt, at most 2000
// characters cut between whole entries) and aspect ratio (from its PNG
// header) and, in a chain, the root and parent it replies to. A record
// refused (400 InvalidRecord or InvalidRequest) while it has a description
// is sent again without it, with an Info line. A
// picture that cannot be read, is larger than 1,000,000 bytes or cannot be
// uploaded is reported and the post goes without it; one that gets no answer
// at all ends the try. Every try of a bulletin keeps one createdAt; a try
// after one that may have posted looks through the account's newest posts
// first (listRecords) and counts one with the same text and createdAt as
// posted. Reports "Bluesky/CreateSession",
// "Bluesky/RefreshSession", "Bluesky/UploadBlob" and "Bluesky/CreateRecord".
class TBlueskyDestination : public TConversingDestination {
public:
    // name: the account's name in the logs ("Bluesky", "Bluesky.2").
    TBlueskyDestination(TBlueskyAccount account, TMessageCallBack messageCallBack,
                        TDestinationLink link = {}, std::string name = "Bluesky");

    // Switched on, and the account filled in.
    bool Enabled() const override {
        return FAccount.Enabled && !FAccount.Host.empty() && !FAccount.Handle.empty() &&
               !FAccount.AppPassword.empty();
    }
    // Looks through the account's newest posts.
    bool CanLookUp() const override { return true; }
    // A post of at most 300 graphemes and 3000 bytes.
    bool TextFits(const std::string& text) const override;
    std::unique_ptr<TPostConversation> NewPost(const TPostRequest& request) override;
    std::string ServerHost() const override { return FAccount.Host; }
    // Creates a new session and shows its handle.
    TConnectionCheck CheckConnection() override;

    const TBlueskyAccount& Account() const { return FAccount; }
    // Another account drops the session.
    void SetAccount(TBlueskyAccount account);
    bool HasSession() const { return FSession.has_value(); }

private:
    class TPost;
    static THttpRequest CreateSessionRequest(const TBlueskyAccount& account);
    // A post's new session, kept while the account is the one it posted with.
    void Adopt(const TBlueskyAccount& account, const TBlueskySession& session);

    TBlueskyAccount FAccount;
    std::optional<TBlueskySession> FSession;
};

} // namespace tobrel
