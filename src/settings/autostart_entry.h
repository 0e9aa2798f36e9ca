#pragma once

#include <string>

namespace tobrel {

// The desktop entry that starts the program at login:
// <config folder>/autostart/tobrel.desktop. Its existence is the setting.
class TAutostartEntry {
public:
    // configFolder: $XDG_CONFIG_HOME in effect (see TFolderEnvironment).
    explicit TAutostartEntry(const std::string& configFolder);

    const std::string& Path() const { return FPath; }
    bool Exists() const;
    // Writes the entry, starting executable (a full path) without arguments;
    // the autostart folder is created with mode 0700 when missing. Throws
    // std::system_error when the file cannot be written.
    void Enable(const std::string& executable) const;
    // Removes the entry; a missing entry is no error. Throws std::system_error
    // when it cannot be removed.
    void Disable() const;

    // The file's text for that executable.
    static std::string Text(const std::string& executable);

private:
    std::string FFolder;
    std::string FPath;
};

// One argument of an Exec line as the desktop entry format wants it: quoted
// when it holds a reserved character, "%" doubled, and the value escaped as a
// string value (so a backslash is written four times inside quotes).
std::string DesktopExecArgument(const std::string& argument);

} // namespace tobrel
