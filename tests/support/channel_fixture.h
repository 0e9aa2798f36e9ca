#pragma once

#include <string>

#include "destination_fixture.h"
#include "discord_stand_in.h"
#include "services/discord/discord_destination.h"
#include "services/telegram/telegram_destination.h"
#include "services/webhook/webhook_destination.h"
#include "telegram_stand_in.h"
#include "webhook_receiver.h"

namespace tobrel::test {

// The destination fixture with Discord's webhook, Telegram's Bot API and a
// webhook receiver on the same local service, and a real PNG picture.
class TChannelTest : public TDestinationTest {
protected:
    explicit TChannelTest(TTestServiceOptions options = {})
        : TDestinationTest(std::move(options)), FDiscordStandIn(FService),
          FTelegramStandIn(FService), FReceiver(FService) {
        // A PNG header of 1200 x 675, as the feed's pictures have.
        WriteWholeFile(FPicture, std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x04\xb0\0\0\x02\xa3", 24) +
                                     std::string(3000, '\x07'));
    }

    TDiscordDestination Discord(bool forum = false) {
        return TDiscordDestination({true, FDiscordStandIn.WebhookUrl(), forum}, Collect(), Link());
    }
    TTelegramDestination Telegram(std::string chat = {}) {
        return TTelegramDestination({true, FService.Host(), FTelegramStandIn.Token(),
                                     chat.empty() ? FTelegramStandIn.ChatName() : chat},
                                    Collect(), Link());
    }
    TWebhookDestination Webhook() {
        return TWebhookDestination({true, FReceiver.Url(), FReceiver.Secret()}, Collect(), Link());
    }

    // The requests that reached the service on paths starting so.
    std::size_t RequestsTo(const std::string& start) const {
        std::size_t count = 0;
        for (const auto& request : FService.Requests())
            count += request.Path.starts_with(start);
        return count;
    }

    TDiscordStandIn FDiscordStandIn;
    TTelegramStandIn FTelegramStandIn;
    TWebhookReceiver FReceiver;
};

} // namespace tobrel::test
