#pragma once

#include <string>

namespace tobrel {

class TIniFile;

// What the program carries built in, overridable in the "Service" section of
// Tobrel.ini. The program reads these keys and never writes them; a key the
// user put there stays, since the whole file is written back.
struct TServiceSettings {
    std::string ApiHost = "api.twitter.com"; // host or host:port of the API
    std::string WebHost = "api.twitter.com"; // host or host:port of the authorize page
    std::string CAFile;                      // PEM file of trusted certificates; empty: system store
    std::string ConsumerKey = "Xq3LmV8rTb2NwKp5HsZ0d";
    std::string ConsumerSecret; // deciphered
    std::string UnlockPassword = "kite3906";
};

// The built-in consumer secret, scrambled like AccessTokenSecret (56
// characters of Base64).
extern const char* const BuiltInConsumerSecret;

// The User-Agent X's client sends, from the window and the command line alike.
constexpr const char* XUserAgent = "Tobrel for Senvik v1.0";

// Reads the "Service" section; a key that is absent or empty keeps its
// built-in value. ConsumerSecret is deciphered here. Without an IniFile the
// built-in values are returned. Never throws; a failure is logged as
// "TOptionsForm.FormCreate" and the values read so far are kept.
TServiceSettings ReadServiceSettings(const TIniFile* iniFile);

// Deciphers a stored secret (Base64 of scrambled CP932 bytes) to UTF-8.
std::string DecipherSecret(const std::string& stored);
// Scrambles a secret (UTF-8) into its stored form (readable by anyone with
// the source; the settings file's mode 0600 is what protects it); empty stays empty.
std::string EncipherSecret(const std::string& secret);

} // namespace tobrel
