#include "settings/account_sections.h"

#include <algorithm>
#include <exception>

#include "common/log_files.h"
#include "common/text_encoding.h"
#include "services/services.h"
#include "settings/ini_file.h"
#include "settings/rule_sections.h"
#include "settings/server_name.h"
#include "settings/service_settings.h"

namespace tobrel {

namespace {

constexpr const char* ReadLabel = "TOptionsForm.ReadIni";
constexpr int LastNumber = 999;

void ReadHost(const TIniFile& ini, const std::string& section, TAccount& account) {
    const std::string value = ini.ReadString(section, "Host", account.Host);
    const TServerName server = ReadServerName(value);
    if (server.Ok) {
        account.Host = server.Host;
        return;
    }
    account.Host.clear();
    account.Enabled = false;
    WriteErrorLog(ReadLabel, "[" + section + "] Host=" + value +
                                 " is not host, host:port or https://host[:port]/; " +
                                 account.Name() + " is switched off");
}

// The stored choice when the service offers it; otherwise its default, with
// one error-log line.
void ReadChoice(const TIniFile& ini, const std::string& section, const TAccountKey& key,
                std::string& value) {
    const std::string stored = ini.ReadString(section, key.Key, key.Default);
    std::string names;
    for (const TAccountChoice& choice : key.Choices) {
        if (stored == choice.Value) {
            value = stored;
            return;
        }
        names += (names.empty() ? "" : ", ") + choice.Value;
    }
    value = key.Default;
    WriteErrorLog(ReadLabel, "[" + section + "] " + key.Key + "=" + stored + " is not one of " +
                                 names + "; " + key.Default + " is used");
}

TAccount ReadAccount(const TIniFile& ini, const TService& service, int number,
                     const std::string& section) {
    TAccount account = DefaultAccount(service, number);
    account.Enabled = ini.ReadBool(section, "Enabled", false);
    if (service.HasHost)
        ReadHost(ini, section, account);
    for (const TAccountKey& key : service.Keys) {
        std::string& value = account.Values[key.Key];
        switch (key.Kind) {
        case TAccountKeyKind::akText:
            value = ini.ReadString(section, key.Key, key.Default);
            break;
        case TAccountKeyKind::akSecret:
            value = DecipherSecret(ini.ReadString(section, key.Key, ""));
            break;
        case TAccountKeyKind::akChoice:
            ReadChoice(ini, section, key, value);
            break;
        case TAccountKeyKind::akSwitch:
            value = ini.ReadBool(section, key.Key, key.Default == "1") ? "1" : "0";
            break;
        }
    }
    // A value the service refuses (a webhook's address that is not https://)
    // switches the account off, as a bad Host does; a secret's value is
    // never written into the log.
    for (const TAccountKey& key : service.Keys) {
        const std::string& value = account.Value(key.Key);
        const std::string reason = key.Check && !value.empty() ? key.Check(value) : "";
        if (reason.empty())
            continue;
        account.Enabled = false;
        WriteErrorLog(ReadLabel, "[" + section + "] " + key.Key +
                                     (key.Kind == TAccountKeyKind::akSecret ? "" : "=" + value) +
                                     " is refused (" + reason + "); " + account.Name() +
                                     " is switched off");
    }
    // Rules that cannot be read never widen the account to everything.
    ReadRuleKeys(ini, section, "", account.Name(), account.Rules);
    if (!account.Rules.Readable())
        account.Enabled = false;
    return account;
}

void WriteAccount(TIniFile& ini, const TService& service, const TAccount& account) {
    const std::string section = account.Name();
    ini.WriteBool(section, "Enabled", account.Enabled);
    if (service.HasHost)
        ini.WriteString(section, "Host", account.Host);
    for (const TAccountKey& key : service.Keys) {
        const std::string& value = account.Value(key.Key);
        if (key.Kind == TAccountKeyKind::akSecret)
            ini.WriteString(section, key.Key, EncipherSecret(value));
        else if (key.Kind == TAccountKeyKind::akSwitch)
            ini.WriteBool(section, key.Key, value == "1");
        else
            ini.WriteString(section, key.Key, value);
    }
    WriteRuleKeys(ini, section, "", account.Rules);
}

void ReadSections(const TIniFile& ini, TDestinationAccounts& accounts) {
    TDestinationAccounts read;
    for (const TService& service : Services()) {
        read.Accounts.push_back(ReadAccount(ini, service, 1, service.Name));
        std::vector<TAccount> further;
        for (const std::string& section : ini.SectionNames()) {
            const int number = AccountSectionNumber(section, service.Name);
            if (number == -2)
                WriteErrorLog(ReadLabel, "[" + section + "] is no account (a further " +
                                             service.Name + " account is [" + service.Name +
                                             ".2] to [" + service.Name + "." +
                                             std::to_string(LastNumber) +
                                             "]); the section is ignored");
            if (number >= 2)
                further.push_back(ReadAccount(ini, service, number, section));
        }
        std::sort(further.begin(), further.end(),
                  [](const TAccount& a, const TAccount& b) { return a.Number < b.Number; });
        read.Accounts.insert(read.Accounts.end(), further.begin(), further.end());
    }
    accounts = std::move(read);
}

void WriteSections(TIniFile& ini, const TDestinationAccounts& accounts) {
    for (const TAccount& account : accounts.Accounts)
        if (const TService* service = FindService(account.Service))
            WriteAccount(ini, *service, account);
    // The sections of further accounts taken off the page go.
    for (const std::string& section : ini.SectionNames())
        for (const TService& service : Services())
            if (AccountSectionNumber(section, service.Name) >= 2 &&
                accounts.Find(service.Name + "." +
                              std::to_string(AccountSectionNumber(section, service.Name))) ==
                    nullptr)
                ini.EraseSection(section);
}

} // namespace

int AccountSectionNumber(const std::string& section, const std::string& service) {
    const std::string name = AsciiLower(section);
    const std::string prefix = AsciiLower(service);
    if (name == prefix)
        return 0;
    if (!name.starts_with(prefix + "."))
        return -1;
    const std::string number = name.substr(prefix.size() + 1);
    if (number.empty() || number.size() > 3 || number[0] == '0' ||
        number.find_first_not_of("0123456789") != std::string::npos)
        return -2;
    const int value = std::stoi(number);
    return value >= 2 && value <= LastNumber ? value : -2;
}

void ReadAccountSections(const TIniFile* iniFile, TDestinationAccounts& accounts) {
    if (iniFile == nullptr)
        return;
    try {
        ReadSections(*iniFile, accounts);
    } catch (const std::exception& e) {
        WriteErrorLog(ReadLabel, e.what());
    }
}

void WriteAccountSections(TIniFile* iniFile, const TDestinationAccounts& accounts) {
    if (iniFile == nullptr)
        return;
    try {
        WriteSections(*iniFile, accounts);
    } catch (const std::exception& e) {
        WriteErrorLog("TOptionsForm.WriteIni", e.what());
    }
}

} // namespace tobrel
