#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services/common/conversing_destination.h"
#include "services/destination_accounts.h"

namespace tobrel {

// The further destinations of the program, one per account, as the settings
// keep them and the "投稿設定" page edits them. A destination lives as long as
// the set, so the posting path may hold it: a changed account goes into its
// destination at once (another Bluesky account drops the session), a new
// account gets a destination of its own (Added tells), and the destination
// of an account taken away is switched off and kept, for the posts it may
// still have under way.
class TDestinationSet {
public:
    explicit TDestinationSet(TMessageCallBack messageCallBack, TDestinationLink link = {});

    const TDestinationAccounts& Accounts() const { return FAccounts; }
    void SetAccounts(const TDestinationAccounts& accounts);
    // Called with each destination made from now on (SetAccounts).
    void SetAdded(std::function<void(TConversingDestination&)> added) { FAdded = std::move(added); }
    // The trust store ([Service] CAFile) and time-outs.
    void SetLink(const TDestinationLink& link);
    void SetPump(TPumpCallBack pump);

    // Every destination made, enabled or not, in the order they were made.
    std::vector<TConversingDestination*> All();
    // The destination of the account of that name ("Misskey.2"); null when
    // there is none.
    TConversingDestination* Find(const std::string& name);
    // What the account of that name posts to (AccountIdentity); empty when
    // there is no such account.
    std::string Identity(const std::string& name) const;
    // Checks one account (its "接続テスト"); an unknown name fails.
    TConnectionCheck CheckConnection(const std::string& name);

private:
    TMessageCallBack FMessageCallBack;
    TDestinationLink FLink;
    TPumpCallBack FPump;
    TDestinationAccounts FAccounts;
    std::vector<std::unique_ptr<TConversingDestination>> FDestinations;
    std::function<void(TConversingDestination&)> FAdded;
};

} // namespace tobrel
