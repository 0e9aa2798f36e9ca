#include "common/program_folder.h"

#include <filesystem>
#include <system_error>

namespace tobrel {

namespace {
std::string& Folder() {
    static std::string folder = ReadExeDirFromProc();
    return folder;
}
} // namespace

std::string ReadExeDirFromProc() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        exe = std::filesystem::current_path(ec) / "tobrel";
    std::string dir = exe.parent_path().string();
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

const std::string& ExeDir() { return Folder(); }

void SetExeDir(const std::string& dir) {
    std::string d = dir;
    while (d.size() > 1 && d.back() == '/')
        d.pop_back();
    Folder() = d;
}

std::string InExeDir(const std::string& fileName) { return ExeDir() + "/" + fileName; }

} // namespace tobrel
