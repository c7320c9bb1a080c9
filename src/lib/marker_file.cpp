#include "lib/marker_file.hpp"

#include "platform/file_removal.hpp"
#include "platform/output_file.hpp"

namespace quarn {

namespace fs = std::filesystem;

std::error_code set_marker(const fs::path& marker) {
    std::error_code ec;
    fs::create_directories(marker.parent_path(), ec);
    if (ec) return ec;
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
    std::error_code ec;
    auto status = fs::symlink_status(marker, ec);
    return ec ? ec != std::errc::no_such_file_or_directory : fs::exists(status);
}

}  // namespace quarn
