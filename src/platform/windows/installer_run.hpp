#pragma once
// The second half of run_installer: starting the runner that windows_installer_command names, from the
// System32 folder and without a console window, and waiting for it. It checks nothing: run_installer
// calls it only after the signature check has passed.

#include <filesystem>

#include "platform/installer.hpp"

namespace quarn::win {

InstallerRun run_installer_command(const std::filesystem::path& installer);

}  // namespace quarn::win
