#include "lib/resource_folder.hpp"

#include <string>
#include <system_error>

#include "platform/environment.hpp"

namespace quarn {

std::filesystem::path resource_folder() {
    auto configured = env_text("QUARN_RESOURCE_DIR");
    std::optional<std::filesystem::path> dir;
    if (configured && !configured->empty()) dir = *configured;
    return resource_folder_from(dir, executable_folder());
}

std::filesystem::path resource_folder_from(const std::optional<std::filesystem::path>& configured,
                                           const std::optional<std::filesystem::path>& executable) {
    if (configured) return *configured;
    if (executable) return *executable;
    // A working folder that is gone leaves the folder unresolved; callers skip an empty one.
    std::error_code ec;
    auto current = std::filesystem::current_path(ec);
    return ec ? std::filesystem::path() : current;
}

}  // namespace quarn
