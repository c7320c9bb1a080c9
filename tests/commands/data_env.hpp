#pragma once
// A private data folder and token key for one test: APPDATA and XDG_CONFIG_HOME point into a TempDir.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "temp_dir.hpp"

namespace quarn::test {

struct DataEnv {
    TempDir dir;
    ScopedEnv appdata{"APPDATA", dir.path().c_str()};
    ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() / "config").c_str()};

    std::filesystem::path data() const { return dir.path() / ".quarn_launcher"; }
    // The same settings for a quarn-ipc child.
    std::map<std::string, std::optional<std::string>> ipc_env() const {
        return {{"APPDATA", dir.path().string()}, {"XDG_CONFIG_HOME", (dir.path() / "config").string()}};
    }
};

}  // namespace quarn::test
