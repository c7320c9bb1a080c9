#pragma once
// The Windows installer runners, as pure text so every system can test them. Windows only runs them.

#include <optional>
#include <string>
#include <string_view>

namespace quarn {

struct WindowsInstallerCommand {
    std::string program;    // "msiexec.exe" or "cmd.exe", taken from the System32 folder
    std::string arguments;  // the command line after the program, as that program reads it
};

// By the file name's extension, lower-cased (a name without a dot, or whose only dot is its first
// character, has none): "msi" gives `/i "PATH" /norestart`; anything else `/c start /wait "" "PATH" /S`.
// The cmd form refuses a path holding `"` or `%`, which cmd would read as its own syntax: none, with
// `error` set.
std::optional<WindowsInstallerCommand> windows_installer_command(std::string_view installer_path, std::string& error);

}  // namespace quarn
