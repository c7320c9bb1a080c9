#pragma once
// The cache folders of the game installation: the data folder joined with "cache" and one folder name,
// recomputed on every call. None of them creates anything.

#include <filesystem>

namespace quarn {

std::filesystem::path cache_dir();       // <data folder>/cache
std::filesystem::path versions_dir();    // cache/versions:   <id>/<id>.json and <id>.jar
std::filesystem::path libraries_dir();   // cache/libraries:  jars by maven path
std::filesystem::path natives_dir();     // cache/natives:    one folder per game version
std::filesystem::path assets_dir();      // cache/assets:     indexes/ and objects/
std::filesystem::path installers_dir();  // cache/installers: Forge installer jars

// Creates a missing folder with its ancestors. Errors are ignored (a later write reports them); an existing file
// at the path counts as present.
void ensure_dir(const std::filesystem::path& path);

}  // namespace quarn
