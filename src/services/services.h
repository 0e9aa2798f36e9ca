#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "services/common/conversing_destination.h"
#include "services/destination_accounts.h"

namespace tobrel {

// The services' room, the talking: each service lives in a folder of its own
// (x/, misskey/, mastodon/, bluesky/, discord/, telegram/, webhook/; what they
// share in common/) and is one row of the table below. Which bulletin goes
// where, and when, is decided above it, in posting/.

// The further services the program posts to, in one table: what an
// account of each holds besides Enabled and Host, which the settings read
// and write and the "投稿設定" page shows, and how its destination is made.
// A new service is one more row (and its destination class).

enum class TAccountKeyKind {
    akText,   // a line of text
    akSecret, // stored scrambled, shown masked, never logged
    akChoice, // one of Choices; any other stored value reads as Default
    akSwitch, // "1" or "0"
};

struct TAccountChoice {
    std::string Value;   // as stored
    std::string Caption; // on the page
};

struct TAccountKey {
    std::string Key;     // in the section: "Token"
    std::string Caption; // on the page: "アクセストークン"
    TAccountKeyKind Kind = TAccountKeyKind::akText;
    std::string Default;
    std::vector<TAccountChoice> Choices;
    std::string Note;    // a line below the box on the page
    std::string ToolTip;
    // Why a value of a text or secret key is refused (Japanese, for the page;
    // never repeating the value); empty when it is taken. None: any value.
    std::function<std::string(const std::string& value)> Check = nullptr;
};

using TMakeDestination = std::function<std::unique_ptr<TConversingDestination>(
    const std::string& name, TMessageCallBack messageCallBack, const TDestinationLink& link)>;
using TApplyAccount = std::function<void(TConversingDestination& destination, const TAccount& account)>;
// The parts of an account that name where its posts go (AccountIdentity).
using TAccountPlace = std::function<std::vector<std::string>(const TAccount& account)>;

struct TService {
    std::string Name;        // the first account's section and name: "Misskey"
    std::string DefaultHost; // empty: none
    // Whether an account has a server of its own (Host); a service whose
    // address is one of its keys (a webhook's URL) has none.
    bool HasHost = true;
    std::vector<TAccountKey> Keys;
    // A destination for an account named name ("Misskey.2"), switched off.
    TMakeDestination Make;
    // Hands an account of this service to a destination Make made.
    TApplyAccount Apply;
    // Where an account's posts go: its server and account, its bot and
    // chat, its webhook.
    TAccountPlace Place;
};

const std::vector<TService>& Services();
// The service named so (letter case ignored); null for any other name.
const TService* FindService(std::string_view name);

// An account of the service with every key at its default, switched off.
TAccount DefaultAccount(const TService& service, int number);

// What the account posts to (PlaceIdentity of its service's Place): the
// quakes' memory of an account belongs to it, so that another server, token,
// chat or webhook starts afresh. Empty for an account of no service.
std::string AccountIdentity(const TAccount& account);

} // namespace tobrel
