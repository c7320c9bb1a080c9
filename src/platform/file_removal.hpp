#pragma once
// Removing files and folder trees the way every removal of the launcher asks: a link goes as the link (its
// target untouched), and read-only files and folders go too (Windows refuses to delete one until its
// read-only attribute is cleared).

#include <filesystem>
#include <system_error>

namespace quarn {

// Answers the system's error; a file that is not there gives std::errc::no_such_file_or_directory. A file
// that still cannot be removed keeps its attributes.
std::error_code remove_file(const std::filesystem::path& path);

// Removes the file unless another open of it is writing: an OutputFile holds it (on Linux a lock each open for
// writing takes; on Windows the writer's handle, which shares no deletion). The system's error otherwise,
// std::errc::resource_unavailable_try_again for a file in use on Linux.
std::error_code remove_unused_file(const std::filesystem::path& path);

// Removes a file, a link or a folder with everything in it; nothing there is no error. Stops at the first
// failure with the system's error; what was removed before it stays removed.
std::error_code remove_tree(const std::filesystem::path& path);

}  // namespace quarn
