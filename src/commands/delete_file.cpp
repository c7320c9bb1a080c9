#include "commands/delete_file.hpp"

#include <filesystem>
#include <system_error>

#include "lib/os_error.hpp"
#include "lib/path_rules.hpp"
#include "platform/file_removal.hpp"

namespace quarn {

namespace fs = std::filesystem;

Result<void> delete_file(std::string path) {
    auto target = data_path_from_page(path);
    if (!target) return std::move(target).error();
    std::error_code ec;
    if (!fs::exists(*target, ec)) return {};
    // Never a folder, not even an empty one (which Linux would let us remove): refused as Windows refuses it.
    auto own = fs::symlink_status(*target, ec);
    if (fs::is_directory(own)) return make_error(os_error_text(access_denied_error()));
    ec = remove_file(*target);
    if (ec && ec != std::errc::no_such_file_or_directory) return make_error(os_error_text(ec));
    return {};
}

}  // namespace quarn
