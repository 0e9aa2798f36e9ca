#pragma once

#include <string>

#include "services/common/conversing_destination.h"

namespace tobrel {

// A Telegram bot and the chat it posts to, as the [Telegram] section keeps
// them. The token is the secret (stored scrambled, never logged); ChatId is a
// channel's "@name" or a chat's numeric id ("-1001234567890").
struct TTelegramAccount {
    bool Enabled = false;
    std::string Host = "api.telegram.org";
    std::string Token;
    std::string ChatId;
    bool operator==(const TTelegramAccount&) const = default;
};

// A bot token as the Bot API gives it ("123456789:AA…": digits, ":", then
// letters, digits, "-" and "_"), so that it may go into an address as it is.
bool IsTelegramToken(const std::string& token);
// A chat as sendMessage takes it: "@name" (5 to 32 letters, digits and "_",
// starting with a letter) or a numeric id (an optional "-" and digits).
bool IsTelegramChatId(const std::string& chat);

// Posts to a Telegram chat through the Bot API (https://HOST/bot<token>/…).
// A post with its picture is one sendPhoto with the text as its caption
// (1024 characters, as UTF-16 code units, Telegram's count: earthquake and
// tsunami information too long has its area lists cut, and any other text is
// cut at a whole character with "…"); without one it is sendMessage (4096).
// The text goes as plain text (no parse mode), so nothing in a report can be
// read as markup. Later reports of a quake reply to its previous message
// (reply_parameters); a reply refused because that message is gone ("message
// to be replied not found") lets the post stand alone. A picture Telegram
// refuses (a 400 that names the photo or image) is reported and the text
// goes alone with sendMessage. Telegram takes no picture description. A 429
// carries parameters.retry_after as the time its limit resets; a 403 (the bot
// was removed from the chat) is final. Telegram offers no idempotency key and
// a bot cannot read its chat's history: a try that may have posted is not
// tried again (RetriesSafely). A token or chat id of another form is refused
// before any request, and the token never reaches a log. Reports
// "Telegram/SendPhoto", "Telegram/SendMessage" and, for the account check
// (getMe, then getChat), "Telegram/GetMe".
class TTelegramDestination : public TConversingDestination {
public:
    // name: the account's name in the logs ("Telegram", "Telegram.2").
    TTelegramDestination(TTelegramAccount account, TMessageCallBack messageCallBack,
                         TDestinationLink link = {}, std::string name = "Telegram");

    bool Enabled() const override {
        return FAccount.Enabled && !FAccount.Host.empty() && !FAccount.Token.empty() &&
               !FAccount.ChatId.empty();
    }
    bool TextFits(const std::string& text) const override;
    bool TextFitsWithPicture(const std::string& text) const override;
    bool RetriesSafely() const override { return false; }
    std::unique_ptr<TPostConversation> NewPost(const TPostRequest& request) override;
    std::string ServerHost() const override { return FAccount.Host; }
    TConnectionCheck CheckConnection() override;

    const TTelegramAccount& Account() const { return FAccount; }
    void SetAccount(TTelegramAccount account) { FAccount = std::move(account); }

private:
    class TPost;
    TTelegramAccount FAccount;
};

} // namespace tobrel
