/*
 * Reads the Linux environment: variables as UTF-8 text, the home folder from HOME, and the
 * launcher's own folder from the /proc/self/exe link.
 */
#include <cstdlib>
#include <system_error>

#include "platform/environment.hpp"
#include "platform/utf8.hpp"

namespace quarn {

std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    std::string text(value);
    // A value that is not valid UTF-8 counts as unset, so callers only see UTF-8 text.
    if (!is_valid_utf8(text)) return std::nullopt;
    return text;
}

std::optional<std::filesystem::path> user_profile_folder() {
    auto home = env_text("HOME");
    // An empty HOME counts as unset, so an empty path is never returned.
    if (!home || home->empty()) return std::nullopt;
    return std::filesystem::path(*home);
}

std::optional<std::filesystem::path> executable_folder() {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return self.parent_path();
}

}  // namespace quarn
