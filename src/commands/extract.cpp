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

    auto failed = [](const std::string& reason) { return make_error(fmt::format(kExtractFailed, reason)); };
    // A mark of a backup owed beside an instance that stands whole is stale: dropped before the instance
    // reads unfinished.
    if (auto owed = backup_owed(instance_id); !owed) return failed(owed.error().text);
    auto target = instance_dir(instance_id);
    create_folders(target);  // a failure shows at the first write
    // Until every entry is in place and what is owed is back, the instance is not installed, also after a
    // kill or a full disk.
    if (auto err = set_marker(unfinished_instance_marker(instance_id))) return failed(os_error_text(err));
    if (auto done = extract_zip_to(*archive, target); !done) return failed(done.error().text);
    if (auto done = complete_extraction(instance_id); !done) return failed(done.error().text);
    remove_file(*archive);
    return path_to_text(target);
}

}  // namespace quarn
