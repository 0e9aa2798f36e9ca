#include "cli/commands.h"

#include <exception>
#include <iostream>
#include <optional>
#include <string_view>
#include <vector>

#include <termios.h>
#include <unistd.h>

#include "cli/account_edit.h"
#include "cli/status_command.h"
#include "cli/x_account.h"
#include "common/jst_time.h"
#include "common/program_folder.h"
#include "link/link_protocol.h"
#include "link/link_socket.h"
#include "link/runtime_folder.h"
#include "rules/rule_summary.h"
#include "services/destination_set.h"
#include "services/services.h"
#include "settings/account_sections.h"
#include "settings/ini_file.h"
#include "settings/options_settings.h"
#include "settings/service_settings.h"
#include "settings/settings_lock.h"

namespace tobrel {

namespace {

constexpr int BadInput = 2;

constexpr const char* CommandUsage =
    "Usage: tobrel account list\n"
    "       tobrel account set SECTION KEY=VALUE...   (a secret: KEY=- and its value on stdin)\n"
    "       tobrel account add SERVICE\n"
    "       tobrel account remove SECTION\n"
    "       tobrel authorize x\n"
    "       tobrel check [SECTION...]\n"
    "       tobrel status [--json]\n";

// Turns the terminal's echo off for a secret typed there.
class TNoEcho {
  public:
    explicit TNoEcho(bool terminal) {
        if (!terminal || ::tcgetattr(STDIN_FILENO, &FSaved) != 0)
            return;
        termios quiet = FSaved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        FActive = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~TNoEcho() {
        if (FActive)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &FSaved);
    }
    TNoEcho(const TNoEcho&) = delete;
    TNoEcho& operator=(const TNoEcho&) = delete;

  private:
    termios FSaved{};
    bool FActive = false;
};

struct TContext {
    std::string SettingsFile;
    std::string RuntimeFolder;
    std::istream& In;
    std::ostream& Out;
    std::ostream& Err;
    bool TerminalInput;
};

TDestinationAccounts ReadAccounts(const TIniFile& ini) {
    TDestinationAccounts accounts = TDestinationAccounts::Defaults();
    ReadAccountSections(&ini, accounts);
    return accounts;
}

// X posts: its switch is on and both its tokens are there.
bool XOn(const TOptionsValues& settings) {
    return settings.Posting.TwitterEnabled && settings.Tokens.Complete();
}

// A running Tobrel on these settings takes the accounts anew; none: nothing.
void TellRunning(const TContext& context) {
    if (context.RuntimeFolder.empty())
        return;
    TLinkSender sender;
    std::string error;
    if (sender.Send(context.RuntimeFolder + "/" + LinkSocketName, {WM_LINK_RELOAD, 0, 0}, error,
                    1000))
        context.Out << "the running Tobrel takes the change\n";
}

// Writes the accounts into the file; false with the reason told.
bool Store(const TContext& context, TIniFile& ini, const TDestinationAccounts& accounts) {
    WriteAccountSections(&ini, accounts);
    try {
        ini.UpdateFile();
    } catch (const std::exception& e) {
        context.Err << "tobrel: " << e.what() << "\n";
        return false;
    }
    return true;
}

int AccountList(const TContext& context) {
    const TIniFile ini(context.SettingsFile);
    const TOptionsValues settings = ReadOptionsValues(&ini);
    const bool authorized = settings.Tokens.Complete();
    context.Out << "X\tX\t" << (XOn(settings) ? "on" : "off") << "\t"
                << (authorized ? "authorized" : "not authorized") << "\t"
                << RulesSummary(settings.Posting.XRules) << "\n";
    for (const TAccount& account : ReadAccounts(ini).Accounts)
        context.Out << AccountLine(account) << "\n";
    return 0;
}

int AccountSet(const TContext& context, const std::vector<std::string>& words) {
    if (words.empty()) {
        context.Err << "tobrel: account set needs a SECTION and KEY=VALUE\n" << CommandUsage;
        return BadInput;
    }
    std::vector<TAssignment> assignments;
    if (auto problem = ParseAssignments({words.begin() + 1, words.end()}, assignments)) {
        context.Err << "tobrel: " << *problem << "\n";
        return BadInput;
    }
    TSettingsLock lock(context.SettingsFile);
    TIniFile ini(context.SettingsFile);
    TDestinationAccounts accounts = ReadAccounts(ini);
    TAccount* account = FindAccountSection(accounts, words[0]);
    if (account == nullptr) {
        context.Err << "tobrel: there is no account section [" << words[0]
                    << "] (tobrel account list names them)\n";
        return BadInput;
    }
    auto readSecret = [&context]() -> std::optional<std::string> {
        if (context.TerminalInput)
            context.Err << "secret: " << std::flush;
        std::string line;
        {
            TNoEcho quiet(context.TerminalInput);
            if (!std::getline(context.In, line))
                return std::nullopt;
        }
        if (context.TerminalInput)
            context.Err << "\n";
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return line;
    };
    if (auto problem = ApplyAssignments(*account, assignments, readSecret)) {
        context.Err << "tobrel: " << *problem << "; nothing was written\n";
        return BadInput;
    }
    if (!Store(context, ini, accounts))
        return 1;
    TellRunning(context);
    return 0;
}

int AccountAdd(const TContext& context, const std::vector<std::string>& words) {
    const TService* service = words.size() == 1 ? FindService(words[0]) : nullptr;
    if (service == nullptr) {
        std::string names;
        for (const TService& known : Services())
            names += (names.empty() ? "" : ", ") + known.Name;
        context.Err << "tobrel: account add takes one service: " << names << "\n";
        return BadInput;
    }
    TSettingsLock lock(context.SettingsFile);
    TIniFile ini(context.SettingsFile);
    TDestinationAccounts accounts = ReadAccounts(ini);
    const std::string name = accounts.Add(service->Name).Name();
    if (!Store(context, ini, accounts))
        return 1;
    context.Out << name << "\n";
    TellRunning(context);
    return 0;
}

int AccountRemove(const TContext& context, const std::vector<std::string>& words) {
    if (words.size() != 1) {
        context.Err << "tobrel: account remove takes one SECTION\n";
        return BadInput;
    }
    TSettingsLock lock(context.SettingsFile);
    TIniFile ini(context.SettingsFile);
    TDestinationAccounts accounts = ReadAccounts(ini);
    const TAccount* account = FindAccountSection(accounts, words[0]);
    if (account == nullptr) {
        context.Err << "tobrel: there is no account section [" << words[0] << "]\n";
        return BadInput;
    }
    if (account->Number == 1) {
        context.Err << "tobrel: [" << account->Name()
                    << "] is a service's first account and stays; switch it off with "
                       "Enabled=0\n";
        return BadInput;
    }
    const std::string name = account->Name();
    accounts.Remove(name);
    if (!Store(context, ini, accounts))
        return 1;
    TellRunning(context);
    return 0;
}

int Check(const TContext& context, const std::vector<std::string>& sections) {
    const TIniFile ini(context.SettingsFile);
    TDestinationAccounts accounts = ReadAccounts(ini);
    std::vector<std::string> names;
    bool withX = false;
    for (const std::string& section : sections) {
        if (section == "X" || section == "x") {
            withX = true;
            continue;
        }
        const TAccount* account = FindAccountSection(accounts, section);
        if (account == nullptr) {
            context.Err << "tobrel: there is no account section [" << section << "]\n";
            return BadInput;
        }
        names.push_back(account->Name());
    }
    if (sections.empty()) {
        // X is on, as "account list" shows it.
        withX = XOn(ReadOptionsValues(&ini));
        for (const TAccount& account : accounts.Accounts)
            if (account.Enabled)
                names.push_back(account.Name());
    }
    bool failed = false;
    auto tell = [&](const std::string& name, const TConnectionCheck& check) {
        failed = failed || !check.Ok;
        context.Out << name << "\t" << (check.Ok ? "ok" : "failed") << "\t" << check.Text
                    << std::endl;
    };
    if (withX)
        tell("X", CheckX(ini));
    const TServiceSettings service = ReadServiceSettings(&ini);
    TDestinationSet destinations([](const std::string&, const std::string&) {},
                                 TDestinationLink{service.CAFile});
    destinations.SetAccounts(accounts);
    for (const std::string& name : names)
        tell(name, destinations.CheckConnection(name));
    if (names.empty() && !withX)
        context.Out << "no account is switched on\n";
    return failed ? 1 : 0;
}

} // namespace

bool IsCommand(int argc, char* argv[]) {
    if (argc < 2 || argv[1] == nullptr)
        return false;
    const std::string_view first = argv[1];
    return first == "account" || first == "authorize" || first == "check" || first == "status";
}

int RunCommand(int argc, char* argv[], const std::string& settingsFile,
               const std::string& runtimeFolder, std::istream& in, std::ostream& out,
               std::ostream& err, bool terminalInput) {
    const TContext context{settingsFile, runtimeFolder, in, out, err, terminalInput};
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i)
        words.emplace_back(argv[i] ? argv[i] : "");
    if (words.empty()) {
        err << CommandUsage;
        return BadInput;
    }
    if (words[0] == "status") {
        if (words.size() > 2 || (words.size() == 2 && words[1] != "--json")) {
            err << "tobrel: status takes only --json\n" << CommandUsage;
            return BadInput;
        }
        return StatusCommand(runtimeFolder, words.size() == 2, out, err, UnixNowMs());
    }
    if (words[0] == "authorize") {
        if (words.size() != 2 || (words[1] != "x" && words[1] != "X")) {
            err << "tobrel: authorize takes one service: x\n" << CommandUsage;
            return BadInput;
        }
        const int status = AuthorizeX(settingsFile, in, out, err, terminalInput);
        if (status == 0)
            TellRunning(context);
        return status;
    }
    if (words[0] == "check")
        return Check(context, {words.begin() + 1, words.end()});
    if (words[0] == "account" && words.size() >= 2) {
        const std::vector<std::string> rest(words.begin() + 2, words.end());
        if (words[1] == "list" && rest.empty())
            return AccountList(context);
        if (words[1] == "set")
            return AccountSet(context, rest);
        if (words[1] == "add")
            return AccountAdd(context, rest);
        if (words[1] == "remove")
            return AccountRemove(context, rest);
    }
    err << "tobrel: unknown command\n" << CommandUsage;
    return BadInput;
}

int RunCommand(int argc, char* argv[], const std::string& installBinDir) {
    SetProgramFolders(TProgramFolders::ForExecutable(ReadExeDirFromProc(), installBinDir,
                                                     TFolderEnvironment::FromProcess()));
    std::string folder = ProgramFolders().SettingsFolder();
    try {
        folder = ProgramFolders().UseSettingsFolder();
    } catch (const std::exception& e) {
        std::cerr << "tobrel: " << e.what() << "\n";
        return 1;
    }
    return RunCommand(argc, argv, folder + "/Tobrel.ini", RuntimeFolder().value_or(""), std::cin,
                      std::cout, std::cerr, ::isatty(STDIN_FILENO) == 1);
}

} // namespace tobrel
