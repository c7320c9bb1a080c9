#pragma once
// The request of a launch of instance "pack" with game 1.20.1 and Forge 47.2.0, and the account it runs as, as
// the launch builds them.

#include <filesystem>
#include <string>

#include "launcher/launch/game_command.hpp"
#include "launcher/install/install_pipeline.hpp"

namespace quarn::test {

inline InstallRequest pack_install_request(const std::filesystem::path& data_root, AppHandle shell,
                                           std::string java = "java") {
    InstallRequest r;
    r.minecraft_version = "1.20.1";
    r.forge_version = "47.2.0";
    r.instance_dir = data_root / "instances" / "pack";
    r.java_path = std::move(java);
    r.tracker = std::make_shared<ProgressTracker>(std::move(shell), launch_step_names());
    return r;
}

inline GameAccount pack_account() { return GameAccount{"Steve", "secret-token", "c0ffee00-0000-0000-0000-000000000001"}; }

}  // namespace quarn::test
