#pragma once

#include <optional>
#include <string>

#include <sys/types.h>

namespace tobrel {

// The folder that holds the instance lock and the message socket:
// $XDG_RUNTIME_DIR when set and not empty, otherwise /tmp/tobrel-<uid>,
// created with mode 0700. The fallback is refused when it is not a real
// folder owned by the user or when group or others may enter it.
// On refusal the reason is written to the error log and there is no folder.
std::optional<std::string> RuntimeFolder();

// The same decision for a given environment value, user and fallback parent
// (normally "/tmp"); error receives the reason on refusal.
std::optional<std::string> ResolveRuntimeFolder(const char* xdgRuntimeDir, uid_t uid,
                                                const std::string& fallbackParent,
                                                std::string& error);

} // namespace tobrel
