#pragma once
// What the launcher's self-update needs of the system: the check that a downloaded file is a genuine
// installer of the launcher, running it and waiting for it, and where an installed launcher lives.
//
// Windows: an Authenticode signature of the pinned publisher; the runner chosen by
// windows_installer_command (installer_command.hpp), started by absolute System32 path without a console
// window. Linux: the file is an executable followed by an Ed25519 signature trailer
// (installer_signature.hpp) checked against the build's public key; exactly the verified bytes are run,
// without arguments.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.hpp"

namespace quarn {

// The reason given when the build carries nothing to check installers against (Linux: the signing key;
// Windows: the publisher): such a build never updates.
inline constexpr const char* kNoInstallerKeyReason =
    "в этой сборке лаунчера нет ключа для проверки инсталлятора, поэтому обновления отключены";
inline constexpr const char* kNoInstallerPublisherReason =
    "в этой сборке лаунчера не указан издатель инсталлятора, поэтому обновления отключены";

// None when the file is a genuine installer of the launcher, else the reason it is not (the system's text
// when it cannot be read).
std::optional<std::string> verify_installer(const std::filesystem::path& installer);

struct InstallerRun {
    std::optional<std::string> unreadable;  // the file could not be opened or read: the system's text; nothing
                                            // was started
    std::optional<std::string> refused;     // the file failed the check: nothing was started
    bool unsafe_path = false;            // its path cannot be put on the runner's command line: nothing started
    std::optional<std::string> error;    // it could not be started or waited for: the system's text
    std::optional<int> exit_code;        // none when it was ended by a signal
};

// Checks the installer and, only when it passes, runs it with the launcher's standard handles and waits
// for it to end. The check and the run see the same bytes.
InstallerRun run_installer(const std::filesystem::path& installer);

// Starts the program without arguments, handing down the launcher's standard input, output and error; the
// self-update's processes all start this way.
StartOutcome start_with_launcher_handles(const std::filesystem::path& program);

// Where an installed launcher may be, in the order to try.
std::vector<std::filesystem::path> installed_launcher_locations();

}  // namespace quarn
