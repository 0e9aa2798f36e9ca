/*
 * Picks the per-user folder for runtime files. A non-empty XDG_RUNTIME_DIR is returned as given,
 * without checks; otherwise a fallback under the given parent is created or reused and accepted
 * only after checking what is actually there. RuntimeFolder feeds it the live environment and logs
 * the reason for any refusal.
 */
#include "link/runtime_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "common/log_files.h"

namespace tobrel {

std::optional<std::string> ResolveRuntimeFolder(const char* xdgRuntimeDir, uid_t uid,
                                                const std::string& fallbackParent,
                                                std::string& error) {
    if (xdgRuntimeDir != nullptr && *xdgRuntimeDir != '\0')
        return std::string(xdgRuntimeDir);

    // For uid 1000 and parent /tmp, this is /tmp/tobrel-1000.
    const std::string folder = fallbackParent + "/tobrel-" + std::to_string(uid);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create " + folder + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat info {};
    // lstat, not stat: a symbolic link at the name is seen as a link, so the folder test below
    // refuses it instead of following it.
    if (::lstat(folder.c_str(), &info) != 0) {
        error = "cannot examine " + folder + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISDIR(info.st_mode)) {
        error = folder + " is not a folder";
        return std::nullopt;
    }
    if (info.st_uid != uid) {
        error = folder + " belongs to another user";
        return std::nullopt;
    }
    if ((info.st_mode & 077) != 0) {
        error = folder + " is open to group or others";
        return std::nullopt;
    }
    return folder;
}

std::optional<std::string> RuntimeFolder() {
    std::string error;
    auto folder = ResolveRuntimeFolder(std::getenv("XDG_RUNTIME_DIR"), ::getuid(), "/tmp", error);
    if (!folder)
        WriteErrorLog("RuntimeFolder", error);
    return folder;
}

} // namespace tobrel
