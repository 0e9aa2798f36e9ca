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

#include <sys/stat.h>
#include <unistd.h>

#include "common/program_folder.h"
#include "link/link_protocol.h"
#include "link/mmfile_string_list.h"
#include "link/runtime_folder.h"
#include "sibling_tool.h"

namespace {

// The block's file, for removing it when a signal ends the process (only
// while it is still the file this process created).
char GBlockPath[4096];
// These stay zero and GBlockPath stays empty until main records the block, so a signal that comes
// earlier removes nothing.
dev_t GBlockDevice = 0;
ino_t GBlockInode = 0;

// Uses only lstat, unlink and _exit, which may run inside a signal handler. The exit status
// follows the shell convention of 128 plus the signal, e.g. 130 for SIGINT.
extern "C" void EndOnSignal(int signal) {
    struct stat info {};
    if (GBlockPath[0] != '\0' && ::lstat(GBlockPath, &info) == 0 && info.st_dev == GBlockDevice &&
        info.st_ino == GBlockInode)
        ::unlink(GBlockPath);
    ::_exit(128 + signal);
}

// The pictures folder when none is given: the one of an installed program
// when this tool is installed, otherwise the one beside the tobrel built with it.
std::string DefaultPicturesFolder() {
    const tobrel::TProgramFolders folders = tobrel::TProgramFolders::ForExecutable(
        tobrel::ReadExeDirFromProc(), TOBREL_INSTALL_BINDIR,
        tobrel::TFolderEnvironment::FromProcess());
    if (folders.IsInstalled())
        return folders.PicturesFolder();
    return tobrel::TProgramFolders::Portable(TOBREL_BUILT_PROGRAM_DIR).PicturesFolder();
}

int Usage(const std::string& problem) {
    std::cerr << "tobrel-sibling: " << problem << " (see --help)\n";
    return 2;
}

// Runs every line, even after a failed one, and stops at end of input or once a command such as
// quit has finished the tool. Execute is called before the && so it always runs, and ok stays
// false once any line failed.
bool RunStream(tobrel::TSiblingTool& tool, std::istream& in) {
    bool ok = true;
    for (std::string line; !tool.Finished() && std::getline(in, line);)
        ok = tool.Execute(line) && ok;
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    bool test = false;
    std::string block;
    std::string socketPath;
    std::string commandFile;
    std::string picturesFolder;
    std::vector<std::string> commands;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the option's value and moves i past it; false when the option
        // is the last argument.
        auto value = [&](std::string& target) {
            if (i + 1 >= argc)
                return false;
            target = argv[++i];
            return true;
        };
        // Once a command has been seen, every later argument is a command too, even one that
        // starts with --.
        if (!commands.empty()) {
            commands.push_back(arg);
        } else if (arg == "--help" || arg == "-h") {
            std::cout << tobrel::TSiblingTool::HelpText();
            return 0;
        } else if (arg == "--test") {
            test = true;
        } else if (arg == "--block") {
            if (!value(block) || block.empty())
                return Usage("--block needs a path or a name");
        } else if (arg == "--socket") {
            if (!value(socketPath) || socketPath.empty())
                return Usage("--socket needs a path");
        } else if (arg == "--file") {
            if (!value(commandFile) || commandFile.empty())
                return Usage("--file needs a file name");
        } else if (arg == "--pictures") {
            if (!value(picturesFolder) || picturesFolder.empty())
                return Usage("--pictures needs a folder");
        } else if (arg.rfind("--", 0) == 0) {
            return Usage("unknown option " + arg);
        } else {
            commands.push_back(arg);
        }
    }

    // The runtime folder holds the socket, and the block unless --block
    // gives a path of its own.
    const bool blockIsPath = block.find('/') != std::string::npos;
    std::string runtimeFolder;
    // The runtime folder is looked up only when something needs it: a default socket, or a block
    // given as a bare name or not at all. A failure is only reported here; the code below decides
    // whether it is fatal.
    if (socketPath.empty() || !blockIsPath) {
        std::string error;
        const auto folder =
            tobrel::ResolveRuntimeFolder(std::getenv("XDG_RUNTIME_DIR"), ::getuid(), "/tmp", error);
        if (folder)
            runtimeFolder = *folder;
        else
            std::cerr << "tobrel-sibling: no runtime folder: " << error << '\n';
    }
    if (socketPath.empty() && !runtimeFolder.empty())
        socketPath = runtimeFolder + "/" + tobrel::LinkSocketName;
    if (socketPath.empty())
        std::cerr << "tobrel-sibling: messages cannot be sent\n";

    // Example: with runtime folder /run/user/1000, --block demo gives /run/user/1000/demo, while
    // --block ./demo is used as it stands. Without --block, MMFBlockPath picks the default or the
    // test name.
    std::string blockPath = block;
    if (block.empty())
        blockPath = tobrel::MMFBlockPath(runtimeFolder, test);
    else if (!blockIsPath && !runtimeFolder.empty())
        blockPath = runtimeFolder + "/" + block;
    else if (!blockIsPath)
        blockPath.clear();
    if (blockPath.empty()) {
        std::cerr << "tobrel-sibling: the shared block has no place without a runtime folder\n";
        return 1;
    }

    auto list = std::make_unique<tobrel::TMMFileStringList>(true, test, blockPath);
    if (!list->HasBlock()) {
        std::cerr << "tobrel-sibling: the shared block " << blockPath << " cannot be created\n";
        return 1;
    }
    // lstat does not follow a symlink, so this records the identity of the path itself. If lstat
    // fails, GBlockPath stays empty and the signal handler removes nothing.
    struct stat info {};
    if (::lstat(blockPath.c_str(), &info) == 0) {
        // Copying one byte less than the buffer leaves its last byte zero from static
        // initialisation, so even a cut path stays terminated.
        std::strncpy(GBlockPath, blockPath.c_str(), sizeof GBlockPath - 1);
        GBlockDevice = info.st_dev;
        GBlockInode = info.st_ino;
    }
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, EndOnSignal);
    // With SIGPIPE ignored, a write to a closed pipe or socket returns an error instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);

    tobrel::TSiblingTool tool(std::move(list), socketPath, std::cout, std::cerr);
    tool.SetPicturesFolder(picturesFolder.empty() ? DefaultPicturesFolder() : picturesFolder);
    bool ok = true;
    // Command arguments take precedence over --file; a --file of "-", or no --file at all, reads
    // standard input.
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
