#pragma once
// The process environment and the user's known folders.

#include <filesystem>
#include <optional>
#include <string>

namespace quarn {

// The variable's value when it is set and valid Unicode (UTF-8 on Linux, UTF-16 on Windows); none otherwise.
// An empty value is set: it answers "".
std::optional<std::string> env_text(const char* name);

// The user's profile folder (Windows: FOLDERID_Profile; Linux: $HOME), or none when it cannot be had.
std::optional<std::filesystem::path> user_profile_folder();

// The folder of the running executable, or none when the system does not tell.
std::optional<std::filesystem::path> executable_folder();

}  // namespace quarn
