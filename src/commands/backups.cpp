#include "commands/backups.hpp"

#include <algorithm>
#include <functional>
#include <optional>

#include "lib/excluded_names.hpp"
#include "lib/instance_dirs.hpp"
#include "lib/pack_lock.hpp"
#include "lib/pack_state.hpp"
#include "lib/part_file.hpp"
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

using EntryCopy = Result<void> (*)(const fs::path& from, const fs::path& to);

// The folder `to` made, then every entry of the folder `from` copied into it by `copy`.
Result<void> copy_folder_entries(const fs::path& from, const fs::path& to, EntryCopy copy) {
    if (auto err = create_folders(to)) return os_error(err);
    std::vector<FolderEntry> entries;
    if (auto err = list_folder(from, entries)) return os_error(err);
    for (const auto& entry : entries)
        if (auto r = copy(from / entry.name, to / entry.name); !r) return r;
    return {};
}

// The top-level entries of `from` but the two excluded names, copied into `to` by `copy`; the number copied.
Result<std::uint64_t> copy_top_level(const fs::path& from, const fs::path& to, EntryCopy copy = copy_recursive) {
    std::vector<FolderEntry> entries;
    if (auto err = list_folder(from, entries)) return os_error(err);
    std::uint64_t count = 0;
    // Listing order, unsorted.
    for (const auto& entry : entries) {
        if (is_excluded_name(path_to_text(entry.name))) continue;
        if (auto r = copy(from / entry.name, to / entry.name); !r) return r.error();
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

// One file of the backup put in place whole: copied beside its name, then renamed over it, so a restore cut
// short leaves each file as it was or as the backup holds it. A folder in its place goes first: the player's
// copy wins over the archive's entry.
Result<void> restore_file(const fs::path& from, const fs::path& to) {
    if (own_entry_status(to).is_folder())
        if (auto err = remove_tree(to)) return os_error(err);
    if (auto err = create_folders(to.parent_path())) return os_error(err);
    auto part = part_path_for(to);
    auto err = copy_file_replacing(from, part);
    if (!err) err = rename_over(part, to);
    if (err) {
        remove_file(part);
        return os_error(err);
    }
    return {};
}

// copy_recursive for a restore: files whole, and where the game folder has a file (or a link) in the place
// of the backup's folder, the backup's folder wins.
Result<void> restore_entry(const fs::path& from, const fs::path& to) {
    if (!entry_status(from).is_folder()) return restore_file(from, to);
    auto there = own_entry_status(to);
    if (there.exists() && !there.is_folder())
        if (auto err = remove_file(to)) return os_error(err);
    return copy_folder_entries(from, to, restore_entry);
}

// The backup copied over the game folder as it is now, deleting nothing there but what stands in the way of
// the backup's own entries.
Result<std::uint64_t> copy_back(std::string_view id) {
    auto game = instance_game_dir(id);
    if (auto err = create_folders(game)) return os_error(err);
    return copy_top_level(backup_dir(id), game, restore_entry);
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

// Owed, with the backup there to bring back (one removed by hand owes nothing). A swap cut short is put right
// first.
bool backup_is_owed(std::string_view id, const PackState& state) {
    if (state.backup != PackState::Backup::owed) return false;
    if (!recover_backup(id)) return false;
    return entry_exists(backup_dir(id));
}

// A backup still owed stays as it is (the delete that follows keeps it owed); its entries are the answer.
// Without a game folder there is nothing to back up, and an unfinished one holds nothing the player keeps
// (what they had is in the owed backup, or they chose to keep nothing). None when a new backup is to be built.
std::optional<Result<std::uint64_t>> kept_backup(std::string_view id, const PackState& state) {
    if (backup_is_owed(id, state)) return count_top_level(backup_dir(id));
    if (!entry_exists(instance_game_dir(id)) || state.game == PackState::Game::unfinished) return std::uint64_t{0};
    return std::nullopt;
}

// Builds a backup in a fresh staging folder with `fill` (which answers the count), swaps it in and marks it
// current for this process. On failure the staging folder is removed and the previous backup is untouched.
// The pack's lock keeps every other process out from here to the flow's extraction.
Result<std::uint64_t> build_backup(std::string_view id, const std::function<Result<std::uint64_t>(const fs::path&)>& fill) {
    if (auto held = hold_pack_lock(id); !held) return held.error();
    auto state = read_pack_state(id);
    if (!state) return state.error();
    if (auto kept = kept_backup(id, *state)) return *kept;
    // Until the new one stands complete in its place, no backup holds what the player has.
    if (state->backup != PackState::Backup::none) {
        state->backup = PackState::Backup::none;
        if (auto written = write_pack_state(id, *state); !written) return written.error();
    }
    auto staging = staging_dir(id);
    remove_tree(staging);
    if (auto err = create_folders(staging)) return os_error(err);

    auto count = fill(staging);
    if (!count) {
        remove_tree(staging);
        return count;
    }
    if (auto swapped = swap_in(id, staging); !swapped) return swapped.error();
    state->backup = PackState::Backup::current;
    state->taken_by = this_process_stamp();
    if (auto written = write_pack_state(id, *state); !written) return written.error();
    return count;
}

}  // namespace

Result<void> copy_recursive(const fs::path& from, const fs::path& to) {
    if (entry_status(from).is_folder()) return copy_folder_entries(from, to, copy_recursive);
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
    if (auto held = hold_pack_lock(instance_id); !held) return held.error();
    if (auto r = recover_backup(instance_id); !r) return r.error();
    if (!entry_exists(backup_dir(instance_id))) return std::uint64_t{0};
    auto count = copy_back(instance_id);
    if (!count) return count;
    auto state = read_pack_state(instance_id);
    if (!state) return state.error();
    // Once every entry is back the backup no longer stands apart from the game folder, unless an extraction
    // is under way: that one brings the backup back over its own entries once they are out.
    if (state->game != PackState::Game::unfinished && state->backup != PackState::Backup::none) {
        state->backup = PackState::Backup::none;
        if (auto written = write_pack_state(instance_id, *state); !written) return written.error();
    }
    return count;
}

Result<void> end_current_backup(std::string_view instance_id) {
    if (auto held = hold_pack_lock(instance_id); !held) return held.error();
    auto state = read_pack_state(instance_id);
    if (!state) return state.error();
    if (state->backup == PackState::Backup::current) {
        state->backup = PackState::Backup::none;
        if (auto written = write_pack_state(instance_id, *state); !written) return written.error();
    }
    release_pack_lock(instance_id);
    return {};
}

PackState::Backup backup_after_delete(std::string_view instance_id, const PackState& state) {
    if (backup_is_owed(instance_id, state)) return PackState::Backup::owed;
    bool current_here = state.backup == PackState::Backup::current && state.taken_by == this_process_stamp();
    return current_here && entry_exists(backup_dir(instance_id)) ? PackState::Backup::owed : PackState::Backup::none;
}

Result<std::uint64_t> restore_owed_backup(std::string_view instance_id, const PackState& state) {
    if (!backup_is_owed(instance_id, state)) return std::uint64_t{0};
    return copy_back(instance_id);
}

}  // namespace quarn
