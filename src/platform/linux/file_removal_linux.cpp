#include "platform/file_removal.hpp"

namespace quarn {

std::error_code remove_file(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return ec;
}

std::error_code remove_tree(const std::filesystem::path& path) {
    // remove_all never follows links; a read-only file is no obstacle here.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    return ec;
}

}  // namespace quarn
