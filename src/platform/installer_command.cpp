/*
 * Chooses the Windows runner for an installer from its file name's extension and builds that
 * runner's argument text, refusing cmd paths that cmd would read as its own syntax.
 */
#include "platform/installer_command.hpp"

#include "platform/text_case.hpp"

namespace quarn {

std::optional<WindowsInstallerCommand> windows_installer_command(std::string_view installer_path, std::string& error) {
    std::string_view name = installer_path;
    // Only the last component counts, split on either slash, so a dot in a folder name never
    // yields an extension.
    if (auto slash = name.find_last_of("\\/"); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    std::string extension;
    // The dot != 0 test leaves a name such as ".hidden" without an extension.
    if (auto dot = name.rfind('.'); dot != std::string_view::npos && dot != 0)
        extension = to_lower_text(name.substr(dot + 1));
    std::string path(installer_path);
    if (extension == "msi") return WindowsInstallerCommand{"msiexec.exe", "/i \"" + path + "\" /norestart"};
    if (path.find_first_of("\"%") != std::string::npos) {
        error = "the installer path holds a character the command interpreter would read: " + path;
        return std::nullopt;
    }
    return WindowsInstallerCommand{"cmd.exe", "/c start /wait \"\" \"" + path + "\" /S"};
}

}  // namespace quarn
