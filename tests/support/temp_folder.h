#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "common/program_folder.h"

namespace tobrel::test {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TTempFolder {
public:
    TTempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tobrel-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        FPath = pattern;
    }
    ~TTempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::string& Path() const { return FPath; }
    std::string File(const std::string& name) const { return FPath + "/" + name; }

private:
    std::string FPath;
};

// A fresh temporary folder that is the program folder (portable use), and with
// it the home of the log files, for as long as the object lives.
class TProgramFolder : public TTempFolder {
public:
    TProgramFolder() : FSaved(ProgramFolders()) { SetExeDir(Path()); }
    ~TProgramFolder() { SetProgramFolders(FSaved); }

    std::string ErrorLog() const;
    std::string InfoLog() const;

private:
    TProgramFolders FSaved;
};

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string TProgramFolder::ErrorLog() const { return ReadWholeFile(File("TobrelError.log")); }
inline std::string TProgramFolder::InfoLog() const { return ReadWholeFile(File("TobrelInfo.log")); }

} // namespace tobrel::test
