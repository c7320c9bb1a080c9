#pragma once
// Empty files whose presence records that some work on the data folder has not completed yet, so that a kill
// or a power cut in the middle of it is seen by the next run.

#include <filesystem>
#include <system_error>

namespace quarn {

// Creates the marker (and its folder); the system's error when it cannot.
std::error_code set_marker(const std::filesystem::path& marker);
// Removes the marker; a marker that is not there is no error.
std::error_code clear_marker(const std::filesystem::path& marker);
// Anything at that path counts, so a marker that cannot be read is still a marker.
bool has_marker(const std::filesystem::path& marker);

}  // namespace quarn
