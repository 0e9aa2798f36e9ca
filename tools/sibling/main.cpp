// tobrel-sibling: a stand-in for the sibling receiver, for trying templates
// and for the end-to-end tests. See --help.

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "link/link_protocol.h"
#include "link/mmfile_string_list.h"
#include "link/runtime_folder.h"
#include "sibling_tool.h"

namespace {

// The block's name, for removing it when a signal ends the process.
char GBlockName[256];

extern "C" void EndOnSignal(int signal) {
    if (GBlockName[0] != '\0')
        ::shm_unlink(GBlockName);
    ::_exit(128 + signal);
}

int Usage(const std::string& problem) {
    std::cerr << "tobrel-sibling: " << problem << " (see --help)\n";
    return 2;
}

bool RunStream(tobrel::TSiblingTool& tool, std::istream& in) {
    bool ok = true;
    for (std::string line; !tool.Finished() && std::getline(in, line);)
        ok = tool.Execute(line) && ok;
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    bool test = false;
    std::string blockName;
    std::string socketPath;
    std::string commandFile;
    std::vector<std::string> commands;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& target) {
            if (i + 1 >= argc)
                return false;
            target = argv[++i];
            return true;
        };
        if (!commands.empty()) {
            commands.push_back(arg);
        } else if (arg == "--help" || arg == "-h") {
            std::cout << tobrel::TSiblingTool::HelpText();
            return 0;
        } else if (arg == "--test") {
            test = true;
        } else if (arg == "--block") {
            if (!value(blockName) || blockName.empty())
                return Usage("--block needs a name");
        } else if (arg == "--socket") {
            if (!value(socketPath) || socketPath.empty())
                return Usage("--socket needs a path");
        } else if (arg == "--file") {
            if (!value(commandFile) || commandFile.empty())
                return Usage("--file needs a file name");
        } else if (arg.rfind("--", 0) == 0) {
            return Usage("unknown option " + arg);
        } else {
            commands.push_back(arg);
        }
    }

    if (socketPath.empty()) {
        std::string error;
        const auto folder =
            tobrel::ResolveRuntimeFolder(std::getenv("XDG_RUNTIME_DIR"), ::getuid(), "/tmp", error);
        if (folder)
            socketPath = *folder + "/" + tobrel::LinkSocketName;
        else
            std::cerr << "tobrel-sibling: no runtime folder, messages cannot be sent: " << error
                      << '\n';
    }

    auto list = blockName.empty()
                    ? std::make_unique<tobrel::TMMFileStringList>(true, test)
                    : std::make_unique<tobrel::TMMFileStringList>(true, test, blockName);
    if (!list->HasBlock()) {
        std::cerr << "tobrel-sibling: the shared block " << list->BlockName()
                  << " cannot be created\n";
        return 1;
    }
    std::strncpy(GBlockName, list->BlockName().c_str(), sizeof GBlockName - 1);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, EndOnSignal);
    std::signal(SIGPIPE, SIG_IGN);

    tobrel::TSiblingTool tool(std::move(list), socketPath, std::cout, std::cerr);
    bool ok = true;
    if (!commands.empty()) {
        for (const auto& command : commands) {
            if (tool.Finished())
                break;
            ok = tool.Execute(command) && ok;
        }
    } else if (!commandFile.empty() && commandFile != "-") {
        std::ifstream in(commandFile);
        if (!in)
            return Usage("cannot read " + commandFile);
        ok = RunStream(tool, in);
    } else {
        ok = RunStream(tool, std::cin);
    }
    return ok ? 0 : 1;
}
