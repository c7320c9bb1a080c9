#include "commands/delete_file.hpp"

#include <filesystem>
#include <system_error>

#include "lib/os_error.hpp"
#include "lib/path_rules.hpp"
#include "platform/file_removal.hpp"
#include "platform/file_system.hpp"

namespace quarn {

namespace fs = std::filesystem;

Result<void> delete_file(std::string path) {
    auto target = data_path_from_page(path);
    if (!target) return std::move(target).error();
    if (!path_exists(*target)) return {};
    // Never a folder, not even an empty one (which Linux would let us remove): refused as Windows refuses it.
    if (own_entry_status(*target).is_folder()) return make_error(os_error_text(access_denied_error()));
    auto ec = remove_file(*target);
    if (ec && ec != std::errc::no_such_file_or_directory) return make_error(os_error_text(ec));
    return {};
}

}  // namespace quarn
