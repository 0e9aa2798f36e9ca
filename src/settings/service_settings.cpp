/*
 * Converts secrets to and from their scrambled form in the file, and reads the [Service] section
 * into TServiceSettings. Deciphering turns the decrypted CP932 bytes into UTF-8, and enciphering
 * does the reverse, so the file keeps one encoding whichever way a secret passes.
 * ReadServiceSettings starts from the built-in consumer secret and lets each non-empty [Service]
 * key override its member.
 */
#include "settings/service_settings.h"

#include <exception>

#include "common/log_files.h"
#include "common/scrambling.h"
#include "common/text_encoding.h"
#include "settings/ini_file.h"

namespace tobrel {

// No real application secret ships with the program: this is the placeholder
// "PlaceholderConsumerSecretForTobrel000000" scrambled. A registered
// application's secret goes into the "Service" section as ConsumerSecret.
const char* const BuiltInConsumerSecret =
    "FERkln5LAdC0vX4SrJ0UXrd3K4fbsunWXxmAMNz1FFM/jG+54rkjHA==";

std::string DecipherSecret(const std::string& stored) {
    // An empty value stays empty without reaching Decrypt; EncipherSecret mirrors this, so an
    // empty secret is stored and read back as empty.
    if (stored.empty())
        return {};
    return Cp932ToUtf8(Decrypt(stored));
}

std::string EncipherSecret(const std::string& secret) {
    if (secret.empty())
        return {};
    return Encrypt(Utf8ToCp932(secret));
}

TServiceSettings ReadServiceSettings(const TIniFile* iniFile) {
    TServiceSettings settings;
    try {
        settings.ConsumerSecret = DecipherSecret(BuiltInConsumerSecret);
        if (iniFile == nullptr)
            return settings;
        // An empty or missing key keeps the member's current value instead of clearing it.
        const auto read = [&](const char* key, std::string& value) {
            std::string stored = iniFile->ReadString("Service", key, "");
            if (!stored.empty())
                value = std::move(stored);
        };
        read("ApiHost", settings.ApiHost);
        read("WebHost", settings.WebHost);
        read("CAFile", settings.CAFile);
        read("ConsumerKey", settings.ConsumerKey);
        std::string secret;
        read("ConsumerSecret", secret);
        // Only a non-empty ConsumerSecret replaces the built-in one.
        if (!secret.empty())
            settings.ConsumerSecret = DecipherSecret(secret);
        read("UnlockPassword", settings.UnlockPassword);
    } catch (const std::exception& e) {
        // A throw ends the read at that key, and the settings read so far are returned.
        WriteErrorLog("TOptionsForm.FormCreate", e.what());
    }
    return settings;
}

} // namespace tobrel
