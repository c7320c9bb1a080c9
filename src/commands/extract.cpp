#include "commands/extract.hpp"

#include <fmt/format.h>

#include "commands/backups.hpp"
#include "lib/instance_dirs.hpp"
#include "lib/marker_file.hpp"
#include "lib/os_error.hpp"
#include "lib/path_rules.hpp"
#include "lib/zip_extract.hpp"
#include "platform/file_removal.hpp"
#include "platform/file_system.hpp"
#include "platform/path_text.hpp"

namespace quarn {

namespace fs = std::filesystem;

namespace {
constexpr const char* kFileNotFound = "File not found: {}";
constexpr const char* kExtractFailed = "Failed to extract ZIP: {}";
}  // namespace

Result<std::string> extract_zip(std::string zip_path, std::string instance_id) {
    if (auto ok = check_instance_id(instance_id); !ok) return ok.error();
    auto archive = data_path_from_page(zip_path);
    if (!archive) return std::move(archive).error();
    if (!path_exists(*archive)) return make_error(fmt::format(kFileNotFound, zip_path));

    auto target = instance_dir(instance_id);
    create_folders(target);  // a failure shows at the first write
    // Until every entry is in place the instance is not installed, also after a kill or a full disk.
    auto unfinished = unfinished_instance_marker(instance_id);
    if (auto err = set_marker(unfinished)) return make_error(fmt::format(kExtractFailed, os_error_text(err)));
    if (auto done = extract_zip_to(*archive, target); !done) return make_error(fmt::format(kExtractFailed, done.error().text));
    if (auto err = clear_marker(unfinished)) return make_error(fmt::format(kExtractFailed, os_error_text(err)));
    // What an update that did not finish saved comes back before the pack counts as installed again.
    if (auto restored = restore_unrestored_backup(instance_id); !restored) return restored.error();
    remove_file(*archive);
    return path_to_text(target);
}

}  // namespace quarn
