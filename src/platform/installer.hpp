#pragma once
// What the launcher's self-update needs of the system: the check that a downloaded file is a genuine
// installer of the launcher, running it and waiting, and starting the installed launcher afterwards.
//
// Windows: an Authenticode signature of the pinned publisher; `msiexec /i PATH /norestart` for an .msi,
// else `cmd /c start /wait "" "PATH" /S`, both by absolute System32 path, without a console window.
// Linux: the file is an executable followed by an Ed25519 signature trailer (installer_signature.hpp),
// checked against the build's public key; the verified bytes are run directly.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

// None when the file is a genuine installer, else the reason it is not.
std::optional<std::string> verify_installer(const std::filesystem::path& installer);

struct InstallerRun {
    std::optional<std::string> error;  // set when the installer could not be started or waited for
    std::optional<int> exit_code;      // none when it was ended by a signal
};

// Checks the installer (as verify_installer) and runs it only when it passes, handing down the launcher's
// standard handles, and waits for it to end. A refused file answers its reason in `error`.
InstallerRun run_installer(const std::filesystem::path& installer);

// Where an installed launcher may be, in the order tried.
std::vector<std::filesystem::path> installed_launcher_locations();

// Starts the program without arguments, detached: the launcher does not wait for it. None on success,
// else the system's text.
std::optional<std::string> start_detached(const std::filesystem::path& program);

}  // namespace quarn
