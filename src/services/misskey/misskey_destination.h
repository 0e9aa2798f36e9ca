#pragma once

#include "services/common/conversing_destination.h"
#include "services/destination_accounts.h"

namespace tobrel {

// Posts notes to a Misskey server: the picture into the drive first
// (drive/files/create, its description as the file's comment, at most 512
// characters cut between whole entries; a comment the server refuses (400)
// is left off and the picture sent again, with an Info line), then the note (notes/create) with the account's
// visibility and 連合なし (localOnly), the picture's id and, in a chain, the
// id of the note it replies to. The token travels in the requests' "i"
// field; each post works on its own copy of the account. A picture that
// cannot be uploaded is reported and the note goes without it; one that gets
// no answer at all ends the try. A try after one that may have posted looks
// through the account's newest notes first (i, then users/notes) and counts
// a note with the same text and reply, made since the first try began, as
// posted. Reports "Misskey/Upload", "Misskey/Note" and, for the account
// check (the i endpoint), "Misskey/Account".
class TMisskeyDestination : public TConversingDestination {
public:
    // name: the account's name in the logs ("Misskey", "Misskey.2").
    TMisskeyDestination(TMisskeyAccount account, TMessageCallBack messageCallBack,
                        TDestinationLink link = {}, std::string name = "Misskey");

    // Switched on, and the account filled in.
    bool Enabled() const override {
        return FAccount.Enabled && !FAccount.Host.empty() && !FAccount.Token.empty();
    }
    // Looks through the account's newest posts.
    bool CanLookUp() const override { return true; }
    // A note of at most 3000 characters (UTF-16 code units, as a server
    // counts them by default).
    bool TextFits(const std::string& text) const override;
    std::unique_ptr<TPostConversation> NewPost(const TPostRequest& request) override;
    std::string ServerHost() const override { return FAccount.Host; }
    TConnectionCheck CheckConnection() override;

    const TMisskeyAccount& Account() const { return FAccount; }
    void SetAccount(TMisskeyAccount account) { FAccount = std::move(account); }

private:
    class TPost;
    TMisskeyAccount FAccount;
};

} // namespace tobrel
