#pragma once
// What the install pipeline needs of the system, kept apart so tests can put their own in: the process that
// runs the Forge installer, the zip extraction of the natives, and the platform's values.

#include "launcher/install/forge_installer.hpp"
#include "launcher/install/game_platform.hpp"
#include "launcher/install/natives.hpp"

namespace quarn {

struct InstallServices {
    InstallerRunner run_installer;
    ZipExtractor extract_zip;
    const GamePlatform* platform = nullptr;
};

// The real ones of this build. The installer runs with null input and both outputs drained at once, and ends
// with the launcher.
InstallServices default_install_services();

}  // namespace quarn
