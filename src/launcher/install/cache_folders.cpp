/*
 * Each folder is the launcher data folder joined with "cache" and one name, built afresh on every
 * call. Only ensure_dir touches the disk, by way of create_folders.
 */
#include "launcher/install/cache_folders.hpp"

#include "lib/data_dir.hpp"
#include "platform/file_system.hpp"

namespace quarn {

std::filesystem::path cache_dir() { return launcher_data_dir() / "cache"; }
std::filesystem::path versions_dir() { return cache_dir() / "versions"; }
std::filesystem::path libraries_dir() { return cache_dir() / "libraries"; }
std::filesystem::path natives_dir() { return cache_dir() / "natives"; }
std::filesystem::path assets_dir() { return cache_dir() / "assets"; }
std::filesystem::path installers_dir() { return cache_dir() / "installers"; }

void ensure_dir(const std::filesystem::path& path) { create_folders(path); }

}  // namespace quarn
