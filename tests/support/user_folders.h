#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "temp_folder.h"

namespace tobrel::test {

// A temporary home with XDG folders and a runtime folder of its own, for
// programs run as installed: nothing reaches the user's own folders.
class TUserFolders {
  public:
    TUserFolders() {
        std::filesystem::create_directories(FRoot.File("home"));
        std::filesystem::create_directory(FRoot.File("run"));
        ::chmod(FRoot.File("run").c_str(), 0700);
    }
    std::string File(const std::string& name) const { return FRoot.File(name); }
    std::string Runtime() const { return FRoot.File("run"); }
    std::string SocketPath() const { return FRoot.File("run/TobrelForSenvik.sock"); }
    std::vector<std::string> Environment() const {
        return {"HOME=" + FRoot.File("home"),
                "XDG_CONFIG_HOME=" + FRoot.File("config"),
                "XDG_STATE_HOME=" + FRoot.File("state"),
                "XDG_DATA_HOME=" + FRoot.File("data"),
                "XDG_RUNTIME_DIR=" + Runtime(),
                "QT_QPA_PLATFORM=offscreen",
                "QT_LOGGING_RULES=qt.qpa.*=false"};
    }

  private:
    TTempFolder FRoot;
};

} // namespace tobrel::test
