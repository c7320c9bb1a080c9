#include "lib/marker_file.hpp"

#include "platform/file_removal.hpp"
#include "platform/file_system.hpp"
#include "platform/output_file.hpp"

namespace quarn {

namespace fs = std::filesystem;

std::error_code set_marker(const fs::path& marker) {
    if (auto err = create_folders(marker.parent_path())) return err;
    OutputFile file;
    if (auto err = file.create(marker)) return err;
    return file.close();
}

std::error_code clear_marker(const fs::path& marker) {
    auto ec = remove_file(marker);
    if (ec == std::errc::no_such_file_or_directory) return {};
    return ec;
}

bool has_marker(const fs::path& marker) {
    // One that cannot be told counts as there: the work it marks is redone rather than skipped.
    auto status = own_entry_status(marker);
    return status.error || status.exists();
}

}  // namespace quarn
