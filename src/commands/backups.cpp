#include "commands/backups.hpp"

#include <algorithm>
#include <functional>
#include <optional>

#include "lib/excluded_names.hpp"
#include "lib/instance_dirs.hpp"
#include "lib/marker_file.hpp"
#include "lib/os_error.hpp"
#include "lib/path_rules.hpp"
#include "platform/file_copy.hpp"
#include "platform/file_removal.hpp"
#include "platform/file_system.hpp"
#include "platform/output_file.hpp"
#include "platform/path_text.hpp"

namespace quarn {

namespace fs = std::filesystem;

namespace {

// Each beside "backups", not inside it, and each in a folder of its own, so no instance id can name the
// folder or marker of another.
fs::path staging_dir(std::string_view id) { return id_entry(IdFolder::backups_staging, id); }
fs::path retired_dir(std::string_view id) { return id_entry(IdFolder::backups_retired, id); }
fs::path owed_marker(std::string_view id) { return id_entry(IdFolder::backups_unrestored, id); }
fs::path current_marker(std::string_view id) { return id_entry(IdFolder::backups_current, id); }

Error os_error(const std::error_code& ec) { return make_error(os_error_text(ec)); }

// Anything at the path, a link itself included.
bool entry_exists(const fs::path& path) { return own_entry_status(path).exists(); }

// A swap cut between its two renames leaves the previous backup aside: it is put back first.
Result<void> recover_backup(std::string_view id) {
    auto target = backup_dir(id), retired = retired_dir(id);
    if (entry_exists(target) || !entry_exists(retired)) return {};
    if (auto err = rename_over(retired, target)) return os_error(err);
    return {};
}

// The top-level entries of `from` but the two excluded names, copied into `to`; the number copied.
Result<std::uint64_t> copy_top_level(const fs::path& from, const fs::path& to) {
    std::vector<FolderEntry> entries;
    if (auto err = list_folder(from, entries)) return os_error(err);
    std::uint64_t count = 0;
    // Listing order, unsorted.
    for (const auto& entry : entries) {
        if (is_excluded_name(path_to_text(entry.name))) continue;
        if (auto r = copy_recursive(from / entry.name, to / entry.name); !r) return r.error();
        ++count;
    }
    return count;
}

std::uint64_t count_top_level(const fs::path& folder) {
    std::vector<FolderEntry> entries;
    list_folder(folder, entries);
    return static_cast<std::uint64_t>(std::count_if(entries.begin(), entries.end(), [](const FolderEntry& entry) {
        return !is_excluded_name(path_to_text(entry.name));
    }));
}

// The backup copied over the game folder as it is now, deleting nothing there.
Result<std::uint64_t> copy_back(std::string_view id) {
    auto game = instance_game_dir(id);
    if (auto err = create_folders(game)) return os_error(err);
    return copy_top_level(backup_dir(id), game);
}

// Puts a complete staging folder in the place of the backup. Two renames, because a folder cannot be renamed
// over a non-empty one: the old backup steps aside, the new one takes its place, then the old one goes.
Result<void> swap_in(std::string_view id, const fs::path& staging) {
    auto target = backup_dir(id), retired = retired_dir(id);
    auto give_up = [&](const std::error_code& cause) -> Result<void> {
        remove_tree(staging);
        return os_error(cause);
    };
    remove_tree(retired);
    bool had_old = entry_exists(target);
    if (had_old && entry_exists(retired)) {
        // A leftover that cannot be removed (a file in use) never blocks a backup: the previous one, owed
        // nothing, goes instead.
        if (auto err = remove_tree(target)) return give_up(err);
        had_old = false;
    } else if (had_old) {
        auto err = create_folders(retired.parent_path());
        if (!err) err = rename_over(target, retired);
        if (err) return give_up(err);
    }
    auto err = create_folders(target.parent_path());
    if (!err) err = rename_over(staging, target);
    if (err) {
        if (had_old) rename_over(retired, target);
        return give_up(err);
    }
    remove_tree(retired);
    return {};
}

// A backup still owed stays as it is and counts as current again, so the delete of the update that runs
// again keeps it owed; its entries are the answer. Without a game folder there is nothing to back up.
// None when a new backup is to be built.
std::optional<Result<std::uint64_t>> kept_backup(std::string_view id) {
    auto owed = backup_owed(id);
    if (!owed) return owed.error();
    if (*owed) {
        if (auto err = set_marker(current_marker(id))) return os_error(err);
        return count_top_level(backup_dir(id));
    }
    if (!entry_exists(instance_game_dir(id))) return std::uint64_t{0};
    return std::nullopt;
}

// Builds a backup in a fresh staging folder with `fill` (which answers the count), swaps it in and marks it
// current. On failure the staging folder is removed and the previous backup is untouched.
Result<std::uint64_t> build_backup(std::string_view id, const std::function<Result<std::uint64_t>(const fs::path&)>& fill) {
    if (auto kept = kept_backup(id)) return *kept;
    // Until the new one stands complete in its place, no backup holds what the player has.
    if (auto err = clear_marker(current_marker(id))) return os_error(err);
    auto staging = staging_dir(id);
    remove_tree(staging);
    if (auto err = create_folders(staging)) return os_error(err);

    auto count = fill(staging);
    if (!count) {
        remove_tree(staging);
        return count;
    }
    if (auto swapped = swap_in(id, staging); !swapped) return swapped.error();
    if (auto err = set_marker(current_marker(id))) return os_error(err);
    return count;
}

}  // namespace

Result<void> copy_recursive(const fs::path& from, const fs::path& to) {
    if (entry_status(from).is_folder()) {
        if (auto err = create_folders(to)) return os_error(err);
        std::vector<FolderEntry> entries;
        if (auto err = list_folder(from, entries)) return os_error(err);
        for (const auto& entry : entries)
            if (auto r = copy_recursive(from / entry.name, to / entry.name); !r) return r;
        return {};
    }
    if (auto err = create_folders(to.parent_path())) return os_error(err);
    if (auto err = copy_file_replacing(from, to)) return os_error(err);
    return {};
}

Result<std::uint64_t> backup_instance(std::string instance_id) {
    if (auto ok = check_instance_id(instance_id); !ok) return ok.error();
    auto game = instance_game_dir(instance_id);
    return build_backup(instance_id, [&](const fs::path& into) { return copy_top_level(game, into); });
}

Result<std::uint64_t> backup_selected(std::string instance_id, std::vector<std::string> items) {
    if (auto ok = check_instance_id(instance_id); !ok) return ok.error();
    for (const auto& item : items)
        if (auto ok = check_item_name(item, instance_game_dir(instance_id)); !ok) return ok.error();
    auto game = instance_game_dir(instance_id);
    return build_backup(instance_id, [&](const fs::path& into) -> Result<std::uint64_t> {
        std::uint64_t count = 0;
        for (const auto& item : items) {
            if (is_excluded_name(item)) continue;
            auto from = game / path_from_text(item);
            if (!path_exists(from)) continue;
            if (auto r = copy_recursive(from, into / path_from_text(item)); !r) return r.error();
            ++count;
        }
        return count;
    });
}

Result<std::uint64_t> restore_backup(std::string instance_id) {
    if (auto ok = check_instance_id(instance_id); !ok) return ok.error();
    if (auto r = recover_backup(instance_id); !r) return r.error();
    if (!entry_exists(backup_dir(instance_id))) return std::uint64_t{0};
    auto count = copy_back(instance_id);
    if (!count) return count;
    if (auto err = clear_marker(current_marker(instance_id))) return os_error(err);
    // An extraction still under way brings the backup back over its own entries once they are out.
    if (!instance_unfinished(instance_id))
        if (auto err = clear_marker(owed_marker(instance_id))) return os_error(err);
    return count;
}

Result<bool> backup_owed(std::string_view instance_id) {
    if (auto r = recover_backup(instance_id); !r) return r.error();
    auto owed = owed_marker(instance_id);
    if (!has_marker(owed)) return false;
    if (entry_exists(backup_dir(instance_id)) && !instance_installed(instance_id)) return true;
    // The backup went by hand, or its instance stands whole again: nothing is owed.
    if (auto err = clear_marker(owed)) return os_error(err);
    return false;
}

std::error_code end_current_backup(std::string_view instance_id) { return clear_marker(current_marker(instance_id)); }

std::error_code owe_current_backup(std::string_view instance_id) {
    auto owed = owed_marker(instance_id), current = current_marker(instance_id);
    if (!has_marker(current)) return clear_marker(owed);
    // Owed first: a kill between the two leaves it owed, never lost.
    if (auto err = set_marker(owed)) return err;
    return clear_marker(current);
}

Result<void> complete_extraction(std::string_view instance_id) {
    auto owed = backup_owed(instance_id);
    if (!owed) return owed.error();
    if (*owed)
        if (auto restored = copy_back(instance_id); !restored) return restored.error();
    // In this order: a kill between any two leaves the instance unfinished with the backup still owed (all
    // done again by the next extraction), or installed with a stale mark that the next backup drops.
    if (auto err = end_current_backup(instance_id)) return os_error(err);
    if (auto err = clear_marker(unfinished_instance_marker(instance_id))) return os_error(err);
    if (auto err = clear_marker(owed_marker(instance_id))) return os_error(err);
    return {};
}

}  // namespace quarn
