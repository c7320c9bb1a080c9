#pragma once
// The install pipeline every launch runs: makes sure a game version and its Forge loader are in the caches,
// runs the Forge installer, and answers what it installed. It drives steps 1 to 7 of the launch's tracker
// ("launch-progress" from 12 to 96 percent); the launch builds the command line from the answer.
//
// Fails with a plain text that the launch passes on unchanged: the HTTP, file and JSON texts of a failed request,
// "versions not found in manifest", "Version {} not found", "version url not found",
// "client download url not found", "Library not found: {}", "Forge installer exited code Some(N)\n<stderr>",
// the Forge installer's and the Forge version document's texts. The steps keep their status on failure (the
// failing one stays "active") and nothing more is emitted.
//
// Every file enters the cache through a temporary file renamed into place when complete; downloads whose document
// gives a SHA-1 are verified while they are written, and a cached file whose size differs from the document's is
// fetched again.

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/install/install_services.hpp"
#include "launcher/install/installed_game.hpp"
#include "launcher/progress/progress_tracker.hpp"
#include "lib/result.hpp"

namespace quarn {

struct InstallRequest {
    std::string minecraft_version;  // selects the manifest entry; names the version's cache files
    std::string forge_version;      // must be a plain version text (checked before any path, address or process)
    std::filesystem::path instance_dir;  // <data folder>/instances/<instance id>
    std::string java_path;     // the Java program that runs the Forge installer
    ProgressTrackerPtr tracker;  // the launch's tracker; must not be null
};

// Blocking; called once per launch from the launch task.
Result<InstalledGame> install_game_version(const InstallRequest& request);
Result<InstalledGame> install_game_version(const InstallRequest& request, const InstallServices& services);

}  // namespace quarn
