#include "cli/x_account.h"

#include <exception>
#include <istream>
#include <memory>
#include <ostream>

#include <nlohmann/json.hpp>

#include "posting/posting_settings.h"
#include "settings/ini_file.h"
#include "settings/options_settings.h"
#include "settings/service_settings.h"
#include "settings/settings_lock.h"
#include "twitter/twitter_api.h"
#include "twitter/twitter_bot.h"

namespace tobrel {

namespace {

// The client as the program makes it, its reports kept: the last error is
// the reason a step failed.
class TClient {
  public:
    TClient(const TIniFile& ini, TTwitterApi api) {
        const TServiceSettings service = ReadServiceSettings(&ini);
        FBot = std::make_unique<TTwitterBot>(
            service.ConsumerKey, service.ConsumerSecret,
            [this](const std::string& text1, const std::string& text2) {
                if (text1.rfind("Error", 0) == 0)
                    FLastError = text2.empty() ? text1 : text2;
            });
        FBot->SetService({service.ApiHost, service.WebHost, service.CAFile});
        FBot->SetUserAgent(XUserAgent);
        FBot->SetApiChoice([api] { return api; });
    }
    TTwitterBot& Bot() { return *FBot; }
    std::string Failure(const char* step) const {
        return FLastError.empty() ? std::string(step) + " failed" : FLastError;
    }

  private:
    std::unique_ptr<TTwitterBot> FBot;
    std::string FLastError;
};

} // namespace

int AuthorizeX(const std::string& settingsFile, std::istream& in, std::ostream& out,
               std::ostream& err, bool terminalInput) {
    const TIniFile ini(settingsFile);
    const TOptionsValues settings = ReadOptionsValues(&ini);
    TClient client(ini, settings.Posting.TwitterApi);
    TTwitterBot& bot = client.Bot();
    bot.GetRequestToken();
    if (bot.OAuthStep() != osRequestTokenReceived) {
        err << "tobrel: X did not give a request token: " << client.Failure("the request") << "\n";
        return 1;
    }
    bot.SetOpenUrl([&out](const std::string& url) {
        out << "Open this address in a browser, allow Tobrel, then type the PIN it shows:\n"
            << url << "\n"
            << std::flush;
        return true;
    });
    bot.RequestVerifier();
    if (terminalInput)
        out << "PIN: " << std::flush;
    std::string pin;
    if (!std::getline(in, pin)) {
        err << "tobrel: no PIN was typed; nothing was stored\n";
        return 1;
    }
    while (!pin.empty() && (pin.back() == '\r' || pin.back() == ' '))
        pin.pop_back();
    bot.GetAccessToken(pin);
    if (bot.AccessToken().empty() || bot.AccessTokenSecret().empty()) {
        err << "tobrel: X refused the PIN: " << client.Failure("the PIN") << "\n";
        return 1;
    }
    try {
        TSettingsLock lock(settingsFile);
        TIniFile file(settingsFile);
        TOptionsValues stored = ReadOptionsValues(&file);
        stored.Tokens = {bot.AccessToken(), bot.AccessTokenSecret()};
        WriteIni(&file, stored.Settings());
        file.UpdateFile();
    } catch (const std::exception& e) {
        err << "tobrel: " << e.what() << "\n";
        return 1;
    }
    out << "X is authorised; the tokens are stored\n";
    return 0;
}

TConnectionCheck CheckX(const TIniFile& ini) {
    const TOptionsValues settings = ReadOptionsValues(&ini);
    if (!settings.Tokens.Complete())
        return {false, "not authorised (tobrel authorize x)"};
    TClient client(ini, settings.Posting.TwitterApi);
    client.Bot().SetAccessToken(settings.Tokens.AccessToken, settings.Tokens.AccessTokenSecret);
    const std::string answer = client.Bot().GetConfiguration();
    if (answer.empty())
        return {false, client.Failure("the request")};
    if (settings.Posting.TwitterApi == TTwitterApi::V2) {
        const nlohmann::json json = nlohmann::json::parse(answer, nullptr, false);
        if (json.is_object() && json.contains("data") && json["data"].is_object() &&
            json["data"].value("username", std::string()) != "")
            return {true, "@" + json["data"].value("username", std::string())};
    }
    return {true, "the tokens are taken (API " +
                      std::string(settings.Posting.TwitterApi == TTwitterApi::V2 ? "v2" : "v1.1") +
                      ")"};
}

} // namespace tobrel
