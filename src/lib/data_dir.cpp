/*
 * Picks the launcher's data folder from the environment: APPDATA first, then the user's profile
 * folder, then a bare relative folder name.
 */
#include "lib/data_dir.hpp"

#include "platform/environment.hpp"
#include "platform/path_text.hpp"

namespace quarn {

namespace {
constexpr const char* kFolderName = ".quarn_launcher";
}

std::filesystem::path launcher_data_dir() {
    if (auto appdata = env_text("APPDATA")) {
        if (appdata->empty()) return kFolderName;
        return path_from_text(*appdata) / kFolderName;  // operator/ never doubles a trailing separator
    }
    // Reached when env_text gives no APPDATA value at all.
    if (auto profile = user_profile_folder()) return *profile / kFolderName;
    return kFolderName;
}

}  // namespace quarn
