#include "common/program_folder.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tobrel {

namespace fs = std::filesystem;

namespace {

std::string WithoutTrailingSlash(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : std::string();
}

// An XDG value counts only when it is an absolute path.
std::string XdgFolder(const std::string& value, const std::string& home, const char* fallback) {
    if (!value.empty() && value.front() == '/')
        return WithoutTrailingSlash(value);
    return WithoutTrailingSlash(home) + "/" + fallback;
}

std::string Resolved(const std::string& dir) {
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(dir, ec);
    return WithoutTrailingSlash(ec ? fs::path(dir).lexically_normal().string()
                                   : canonical.string());
}

TProgramFolders& Current() {
    static TProgramFolders folders = TProgramFolders::Portable(ReadExeDirFromProc());
    return folders;
}

} // namespace

std::string ReadExeDirFromProc() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        exe = fs::current_path(ec) / "tobrel";
    return WithoutTrailingSlash(exe.parent_path().string());
}

TFolderEnvironment TFolderEnvironment::FromProcess() {
    TFolderEnvironment env{Environment("HOME"), Environment("XDG_CONFIG_HOME"),
                           Environment("XDG_STATE_HOME"), Environment("XDG_DATA_HOME")};
    if (env.Home.empty()) {
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
            found != nullptr && found->pw_dir != nullptr)
            env.Home = found->pw_dir;
    }
    return env;
}

std::string TFolderEnvironment::ConfigFolder() const {
    return XdgFolder(ConfigHome, Home, ".config");
}

std::string TFolderEnvironment::StateFolder() const {
    return XdgFolder(StateHome, Home, ".local/state");
}

std::string TFolderEnvironment::DataFolder() const {
    return XdgFolder(DataHome, Home, ".local/share");
}

TProgramFolders TProgramFolders::Portable(const std::string& exeDir) {
    TProgramFolders folders;
    folders.FSettings = folders.FLogs = folders.FData = WithoutTrailingSlash(exeDir);
    return folders;
}

TProgramFolders TProgramFolders::Installed(const TFolderEnvironment& env) {
    TProgramFolders folders;
    folders.FInstalled = true;
    folders.FSettings = env.ConfigFolder() + "/tobrel";
    folders.FLogs = env.StateFolder() + "/tobrel";
    folders.FData = env.DataFolder() + "/tobrel";
    return folders;
}

TProgramFolders TProgramFolders::ForExecutable(const std::string& exeDir,
                                               const std::string& installBinDir,
                                               const TFolderEnvironment& env) {
    if (!installBinDir.empty() && Resolved(exeDir) == Resolved(installBinDir))
        return Installed(env);
    return Portable(exeDir);
}

std::string TProgramFolders::UseSettingsFolder() const {
    if (FInstalled)
        CreatePrivateFolder(FSettings);
    return FSettings;
}

std::string TProgramFolders::UseLogFolder() const {
    if (FInstalled)
        CreatePrivateFolder(FLogs);
    return FLogs;
}

std::string TProgramFolders::UsePicturesFolder() const {
    const std::string pictures = PicturesFolder();
    if (FInstalled)
        CreatePrivateFolder(pictures);
    return pictures;
}

void CreatePrivateFolder(const std::string& folder) {
    if (folder.empty() || folder.front() != '/')
        throw std::system_error(EINVAL, std::generic_category(),
                                "not an absolute folder: " + folder);
    // Each missing part from the top down, so the parents get mode 0700 too.
    std::string path;
    for (const fs::path& part : fs::path(folder).relative_path()) {
        path += "/" + part.string();
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            throw std::system_error(errno, std::generic_category(), "cannot create " + path);
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw std::system_error(ENOTDIR, std::generic_category(), "not a folder: " + folder);
}

const TProgramFolders& ProgramFolders() { return Current(); }

void SetProgramFolders(const TProgramFolders& folders) { Current() = folders; }

void SetExeDir(const std::string& dir) { SetProgramFolders(TProgramFolders::Portable(dir)); }

std::string InLogFolder(const std::string& fileName) {
    return ProgramFolders().UseLogFolder() + "/" + fileName;
}

} // namespace tobrel
