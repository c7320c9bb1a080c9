#pragma once
// Where the resources shipped beside the executable (the agent jar) are found.

#include <filesystem>
#include <optional>

namespace quarn {

// QUARN_RESOURCE_DIR when set (tests and demos that run a build without its resources), else the executable's
// folder, else the working folder. Never throws: empty when none of them can be read.
std::filesystem::path resource_folder();
// The same rule from its pieces: the configured folder and the executable's folder, when known.
std::filesystem::path resource_folder_from(const std::optional<std::filesystem::path>& configured,
                                           const std::optional<std::filesystem::path>& executable);

}  // namespace quarn
