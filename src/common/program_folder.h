#pragma once

#include <string>

namespace tobrel {

// Folder of the running executable (links resolved), without a trailing "/".
std::string ReadExeDirFromProc();

// The environment the folders of an installed program depend on: $HOME and
// the three XDG base folders as they are set (empty when unset).
struct TFolderEnvironment {
    std::string Home;
    std::string ConfigHome;
    std::string StateHome;
    std::string DataHome;

    // Read from the process's environment; without $HOME, the home folder of
    // the user's account.
    static TFolderEnvironment FromProcess();

    // The base folders in effect: an unset, empty or relative value gives
    // way to its default (~/.config, ~/.local/state, ~/.local/share).
    std::string ConfigFolder() const;
    std::string StateFolder() const;
    std::string DataFolder() const;
};

// Where the program keeps its files. A program run from where it was built
// (portable use) keeps every file beside its executable. An installed program
// (its executable in the install prefix's bin folder) cannot write there and
// uses the XDG folders: Tobrel.ini in $XDG_CONFIG_HOME/tobrel, the log files
// in $XDG_STATE_HOME/tobrel, the sibling's pictures in
// $XDG_DATA_HOME/tobrel/UpImages. All folders are without a trailing "/".
class TProgramFolders {
public:
    static TProgramFolders Portable(const std::string& exeDir);
    static TProgramFolders Installed(const TFolderEnvironment& env);
    // Installed use when exeDir is installBinDir, portable use otherwise (and
    // always when installBinDir is empty).
    static TProgramFolders ForExecutable(const std::string& exeDir,
                                         const std::string& installBinDir,
                                         const TFolderEnvironment& env);

    bool IsInstalled() const { return FInstalled; }
    // Tobrel.ini.
    const std::string& SettingsFolder() const { return FSettings; }
    // TobrelError.log, TobrelInfo.log, TobrelAccess.log and Temp.log.
    const std::string& LogFolder() const { return FLogs; }
    // The folder that holds "UpImages", where the sibling leaves its pictures.
    const std::string& DataFolder() const { return FData; }
    std::string PicturesFolder() const { return FData + "/UpImages"; }

    // The same folders, made ready for writing: in installed use a missing
    // folder is created with mode 0700 (missing parents too). The folder of
    // portable use is the executable's own and is never created. Throws
    // std::system_error when a folder cannot be created.
    std::string UseSettingsFolder() const;
    std::string UseLogFolder() const;
    std::string UsePicturesFolder() const;

private:
    bool FInstalled = false;
    std::string FSettings;
    std::string FLogs;
    std::string FData;
};

// Creates folder and its missing parents with mode 0700. Throws
// std::system_error when that fails or when the path is not a folder.
void CreatePrivateFolder(const std::string& folder);

// The process-wide folders the log writers and the program use. They start as
// portable use in ReadExeDirFromProc(); the program sets them at start, tests
// place them where they like.
const TProgramFolders& ProgramFolders();
void SetProgramFolders(const TProgramFolders& folders);
// Shorthand for SetProgramFolders(TProgramFolders::Portable(dir)).
void SetExeDir(const std::string& dir);

// A log file of that name in the process-wide log folder, the folder made
// ready first.
std::string InLogFolder(const std::string& fileName);

} // namespace tobrel
