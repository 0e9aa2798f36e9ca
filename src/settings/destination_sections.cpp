#include "settings/destination_sections.h"

#include <cctype>
#include <exception>
#include <initializer_list>

#include "common/log_files.h"
#include "settings/ini_file.h"
#include "settings/service_settings.h"

namespace tobrel {

namespace {

constexpr const char* ReadLabel = "TOptionsForm.ReadIni";
constexpr const char* Misskey = "Misskey";
constexpr const char* Mastodon = "Mastodon";
constexpr const char* Bluesky = "Bluesky";
constexpr std::initializer_list<const char*> MisskeyVisibilities = {"public", "home", "followers"};
constexpr std::initializer_list<const char*> MastodonVisibilities = {"public", "unlisted", "private"};

void ReadHost(const TIniFile& ini, const char* section, std::string& host, bool& enabled) {
    const std::string value = ini.ReadString(section, "Host", host);
    const TServerName server = ReadServerName(value);
    if (server.Ok) {
        host = server.Host;
        return;
    }
    host.clear();
    enabled = false;
    WriteErrorLog(ReadLabel, std::string("[") + section + "] Host=" + value +
                                 " is not host, host:port or https://host[:port]/; " + section +
                                 " is switched off");
}

bool StartsWithNoCase(const std::string& text, const std::string& start) {
    if (text.size() < start.size())
        return false;
    for (std::size_t i = 0; i < start.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != start[i])
            return false;
    return true;
}

// The stored visibility when it is one the destination knows; otherwise its
// default, with one error-log line.
void ReadVisibility(const TIniFile& ini, const char* section,
                    std::initializer_list<const char*> known, std::string& visibility) {
    const std::string value = ini.ReadString(section, "Visibility", visibility);
    std::string names;
    for (const char* name : known) {
        if (value == name) {
            visibility = value;
            return;
        }
        names += (names.empty() ? "" : ", ") + std::string(name);
    }
    WriteErrorLog(ReadLabel, std::string("[") + section + "] Visibility=" + value +
                                 " is not one of " + names + "; " + visibility + " is used");
}

void ReadSections(const TIniFile& ini, TDestinationAccounts& accounts);
void WriteSections(TIniFile& ini, const TDestinationAccounts& accounts);

} // namespace

bool IsHostWithPort(const std::string& host) {
    const auto colon = host.rfind(':');
    const std::string name = colon == std::string::npos ? host : host.substr(0, colon);
    if (name.empty() || name.size() > 253)
        return false;
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
            return false;
    if (colon == std::string::npos)
        return true;
    const std::string port = host.substr(colon + 1);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int number = std::stoi(port);
    return number >= 1 && number <= 65535;
}

TServerName ReadServerName(const std::string& typed) {
    const auto first = typed.find_first_not_of(" \t");
    std::string host =
        first == std::string::npos ? std::string() : typed.substr(first, typed.find_last_not_of(" \t") + 1 - first);
    TServerName server;
    if (StartsWithNoCase(host, "https://")) {
        host.erase(0, 8);
        if (host.empty() || host == "/") {
            server.Reason = "サーバー名がありません";
            return server;
        }
    } else if (host.find("://") != std::string::npos) {
        server.Reason = "https:// のほかの形（http:// など）は使えません";
        return server;
    }
    if (!host.empty() && host.back() == '/')
        host.pop_back();
    if (host.find_first_of("/?#") != std::string::npos) {
        server.Reason = "パスは付けられません（host、host:port、https://host[:port]/ の形）";
        return server;
    }
    if (!host.empty() && !IsHostWithPort(host)) {
        const auto colon = host.rfind(':');
        server.Reason = colon != std::string::npos && IsHostWithPort(host.substr(0, colon))
                            ? "ポートは 1〜65535 の数字です"
                            : "サーバー名に使えない文字があります";
        return server;
    }
    server.Ok = true;
    server.Host = host;
    return server;
}

void ReadDestinationSections(const TIniFile* iniFile, TDestinationAccounts& accounts) {
    if (iniFile == nullptr)
        return;
    try {
        ReadSections(*iniFile, accounts);
    } catch (const std::exception& e) {
        WriteErrorLog(ReadLabel, e.what());
    }
}

void WriteDestinationSections(TIniFile* iniFile, const TDestinationAccounts& accounts) {
    if (iniFile == nullptr)
        return;
    try {
        WriteSections(*iniFile, accounts);
    } catch (const std::exception& e) {
        WriteErrorLog("TOptionsForm.WriteIni", e.what());
    }
}

namespace {

void ReadSections(const TIniFile& ini, TDestinationAccounts& accounts) {

    TMisskeyAccount& misskey = accounts.Misskey;
    misskey.Enabled = ini.ReadBool(Misskey, "Enabled", misskey.Enabled);
    ReadHost(ini, Misskey, misskey.Host, misskey.Enabled);
    misskey.Token = DecipherSecret(ini.ReadString(Misskey, "Token", ""));
    ReadVisibility(ini, Misskey, MisskeyVisibilities, misskey.Visibility);
    misskey.LocalOnly = ini.ReadBool(Misskey, "LocalOnly", misskey.LocalOnly);

    TMastodonAccount& mastodon = accounts.Mastodon;
    mastodon.Enabled = ini.ReadBool(Mastodon, "Enabled", mastodon.Enabled);
    ReadHost(ini, Mastodon, mastodon.Host, mastodon.Enabled);
    mastodon.Token = DecipherSecret(ini.ReadString(Mastodon, "Token", ""));
    ReadVisibility(ini, Mastodon, MastodonVisibilities, mastodon.Visibility);

    TBlueskyAccount& bluesky = accounts.Bluesky;
    bluesky.Enabled = ini.ReadBool(Bluesky, "Enabled", bluesky.Enabled);
    ReadHost(ini, Bluesky, bluesky.Host, bluesky.Enabled);
    bluesky.Handle = ini.ReadString(Bluesky, "Handle", bluesky.Handle);
    bluesky.AppPassword = DecipherSecret(ini.ReadString(Bluesky, "AppPassword", ""));
}

void WriteSections(TIniFile& ini, const TDestinationAccounts& accounts) {
    ini.WriteBool(Misskey, "Enabled", accounts.Misskey.Enabled);
    ini.WriteString(Misskey, "Host", accounts.Misskey.Host);
    ini.WriteString(Misskey, "Token", EncipherSecret(accounts.Misskey.Token));
    ini.WriteString(Misskey, "Visibility", accounts.Misskey.Visibility);
    ini.WriteBool(Misskey, "LocalOnly", accounts.Misskey.LocalOnly);

    ini.WriteBool(Mastodon, "Enabled", accounts.Mastodon.Enabled);
    ini.WriteString(Mastodon, "Host", accounts.Mastodon.Host);
    ini.WriteString(Mastodon, "Token", EncipherSecret(accounts.Mastodon.Token));
    ini.WriteString(Mastodon, "Visibility", accounts.Mastodon.Visibility);

    ini.WriteBool(Bluesky, "Enabled", accounts.Bluesky.Enabled);
    ini.WriteString(Bluesky, "Host", accounts.Bluesky.Host);
    ini.WriteString(Bluesky, "Handle", accounts.Bluesky.Handle);
    ini.WriteString(Bluesky, "AppPassword", EncipherSecret(accounts.Bluesky.AppPassword));
}

} // namespace

} // namespace tobrel
