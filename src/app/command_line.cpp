#include "app/command_line.h"

#include <ostream>
#include <string>
#include <string_view>

#include "app/project_info.h"

namespace tobrel {

namespace {

// Printed exactly as written, so it has to stay in step with the commands and folder rules the
// program actually has.
constexpr const char* UsageText =
    "Usage: tobrel [--help | --version | --headless | ARGUMENT]\n"
    "       tobrel account list | set SECTION KEY=VALUE... | add SERVICE | remove SECTION\n"
    "       tobrel authorize x | check [SECTION...] | status [--json]\n"
    "\n"
    "Tobrel posts the earthquake early warnings and strong-motion detections\n"
    "that its sibling receiver program hands over. It lives in the notification\n"
    "area; its menu opens the options window.\n"
    "\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n"
    "  --headless run without a display, window or tray; the log on standard\n"
    "             error; SIGTERM ends it, SIGHUP takes the accounts anew\n"
    "  account    list, change, add or remove the posting accounts (a secret\n"
    "             as KEY=- with its value on standard input)\n"
    "  authorize  X's PIN flow: the address to open, then the PIN\n"
    "  check      test the connection of each account switched on, X included\n"
    "  status     the running Tobrel's state (exit 1: trouble, 2: none runs)\n"
    "  ARGUMENT   any other argument lets a second instance run beside a\n"
    "             running one; without it a second start ends at once\n"
    "\n"
    "Files: run from where it was built, Tobrel keeps Tobrel.ini, its logs and\n"
    "the sibling's pictures (UpImages/) beside the executable. Installed, it\n"
    "uses $XDG_CONFIG_HOME/tobrel/ for Tobrel.ini, $XDG_STATE_HOME/tobrel/ for\n"
    "the logs and $XDG_DATA_HOME/tobrel/UpImages/ for the pictures.\n";

} // namespace

std::string VersionText() {
    std::string text = std::string(ProjectName) + " " + ProjectVersion + "\n" + ProjectCopyright +
                       "\nLicense " + ProjectLicense +
                       ": free to use, copy, change and pass on; there is no warranty.\n"
                       "Maintainer: " + ProjectMaintainer + "\n";
    // ProjectHomepage is a C string; an empty one means no home page, and the line is left out
    // rather than printed with nothing after it.
    if (*ProjectHomepage != '\0')
        text += std::string("Home page: ") + ProjectHomepage + "\n";
    return text;
}

// Only argv[1] is examined, and only an exact match counts: "tobrel --headless --help" or "tobrel
// --help=x" returns false and is not answered here.
bool HandleInformationArgument(int argc, char* argv[], std::ostream& out) {
    // A missing or null first argument is no informational request.
    if (argc < 2 || argv[1] == nullptr)
        return false;
    const std::string_view argument = argv[1];
    if (argument == "--version") {
        out << VersionText();
        return true;
    }
    if (argument == "--help") {
        out << UsageText;
        return true;
    }
    return false;
}

} // namespace tobrel
