#include "platform/file_removal.hpp"

namespace quarn {

std::error_code remove_file(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return ec;
}

}  // namespace quarn
