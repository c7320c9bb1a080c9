#include "commands/extract.hpp"

#include <vector>

#include <fmt/format.h>

#include "commands/backups.hpp"
#include "lib/instance_dirs.hpp"
#include "lib/pack_lock.hpp"
#include "lib/pack_state.hpp"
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
    if (auto held = hold_pack_lock(instance_id); !held) return failed(held.error().text);
    auto state = read_pack_state(instance_id);
    if (!state) return failed(state.error().text);
    auto target = instance_dir(instance_id);
    // An unfinished game folder holds part of some earlier work (an old version half removed, an archive half
    // unpacked, a restore cut short): whatever of the player's it held is in the owed backup, or they chose to
    // keep nothing. It goes, so no old mod, colliding entry or temporary file stays beside the new version.
    bool clear_first = state->game == PackState::Game::unfinished;
    std::vector<FolderEntry> entries;
    bool started_empty = clear_first || list_folder(target, entries) || entries.empty();
    if (!clear_first) {
        // Until every entry is in place and what is owed is back, the instance is not installed, also after a
        // kill or a full disk.
        state->game = PackState::Game::unfinished;
        if (auto written = write_pack_state(instance_id, *state); !written) return failed(written.error().text);
    }
    // From an empty folder, a failure leaves it empty again: what was unpacked is of no use, and on a full
    // disk it holds the room the next try needs. The player's files are in the owed backup.
    auto give_up = [&](const std::string& reason) {
        if (started_empty) remove_instance_folder(instance_id);
        return failed(reason);
    };
    if (clear_first)
        if (auto err = remove_instance_folder(instance_id)) return failed(os_error_text(err));
    create_folders(target);  // a failure shows at the first write
    if (auto done = extract_zip_to(*archive, target); !done) return give_up(done.error().text);
    if (auto restored = restore_owed_backup(instance_id, *state); !restored) return give_up(restored.error().text);
    // One step from unfinished with the backup owed to whole with nothing owed.
    if (auto written = write_pack_state(instance_id, PackState{}); !written) return failed(written.error().text);
    release_pack_lock(instance_id);
    remove_file(*archive);
    return path_to_text(target);
}

}  // namespace quarn
