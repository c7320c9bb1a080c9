#include "commands/backups.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "lib/data_dir.hpp"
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

bool is_excluded(const std::string& name) { return name == "mmc-pack.json" || name == "mods"; }

// Each beside "backups", not inside it, and each in a folder of its own, so no instance id can name the
// folder or marker of another.
fs::path staging_dir(std::string_view id) { return launcher_data_dir() / "backups-staging" / path_from_text(id); }
fs::path retired_dir(std::string_view id) { return launcher_data_dir() / "backups-retired" / path_from_text(id); }
fs::path unrestored_marker(std::string_view id) {
    return launcher_data_dir() / "backups-unrestored" / path_from_text(id);
}

Error os_error(const std::error_code& ec) { return make_error(os_error_text(ec)); }

// Anything at the path, a link itself included.
bool entry_exists(const fs::path& path) { return own_entry_status(path).exists(); }

// Where the page's update flow stands for each pack in this run: it backs up, deletes the instance, extracts
// the new version, then restores the backup itself. A restart forgets it, as it should: the flow is over.
enum class FlowStep { none, backed_up, deleted_after_backup };

struct FlowSteps {
    std::mutex mutex;
    std::map<std::string, FlowStep, std::less<>> steps;

    void set(std::string_view id, FlowStep step) {
        std::lock_guard lock(mutex);
        steps.insert_or_assign(std::string(id), step);
    }
    FlowStep get(std::string_view id) {
        std::lock_guard lock(mutex);
        auto it = steps.find(id);
        return it == steps.end() ? FlowStep::none : it->second;
    }
};

FlowSteps& flow_steps() {
    static FlowSteps steps;
    return steps;
}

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
        if (is_excluded(path_to_text(entry.name))) continue;
        if (auto r = copy_recursive(from / entry.name, to / entry.name); !r) return r.error();
        ++count;
    }
    return count;
}

std::uint64_t count_top_level(const fs::path& folder) {
    std::vector<FolderEntry> entries;
    list_folder(folder, entries);
    return static_cast<std::uint64_t>(std::count_if(entries.begin(), entries.end(), [](const FolderEntry& entry) {
        return !is_excluded(path_to_text(entry.name));
    }));
}

// A backup that was never restored holds what the player had before an update that did not finish; the
// game folder now holds at most a new version's files. It is kept, and the flow restores it.
std::optional<std::uint64_t> keep_unrestored(std::string_view id) {
    if (!has_marker(unrestored_marker(id))) return std::nullopt;
    if (!entry_exists(backup_dir(id))) {
        clear_marker(unrestored_marker(id));  // the backup went by hand: nothing is owed
        return std::nullopt;
    }
    flow_steps().set(id, FlowStep::backed_up);
    return count_top_level(backup_dir(id));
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
        // A leftover that cannot be removed (a file in use) never blocks a backup: the previous one, already
        // restored, goes instead.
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

// Builds a backup in a fresh staging folder with `fill` (which answers the count), swaps it in and marks it
// as not restored yet. On failure the staging folder is removed and the previous backup is untouched.
Result<std::uint64_t> build_backup(std::string_view id, const std::function<Result<std::uint64_t>(const fs::path&)>& fill) {
    if (auto r = recover_backup(id); !r) return r.error();
    if (auto kept = keep_unrestored(id)) return *kept;
    auto staging = staging_dir(id);
    remove_tree(staging);
    if (auto err = create_folders(staging)) return os_error(err);

    auto count = fill(staging);
    if (!count) {
        remove_tree(staging);
        return count;
    }
    if (auto swapped = swap_in(id, staging); !swapped) return swapped.error();
    // Only now: until the backup stands complete in its place, the player's files are still in the instance.
    if (auto err = set_marker(unrestored_marker(id))) return os_error(err);
    flow_steps().set(id, FlowStep::backed_up);
    return count;
}

// With no game folder nothing is touched; a backup not restored yet is still the one the flow restores.
std::optional<std::uint64_t> without_game_folder(std::string_view id) {
    if (entry_exists(instance_game_dir(id))) return std::nullopt;
    if (auto r = recover_backup(id); r) keep_unrestored(id);
    return std::uint64_t{0};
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
    if (auto none = without_game_folder(instance_id)) return *none;
    auto game = instance_game_dir(instance_id);
    return build_backup(instance_id, [&](const fs::path& into) { return copy_top_level(game, into); });
}

Result<std::uint64_t> backup_selected(std::string instance_id, std::vector<std::string> items) {
    if (auto ok = check_instance_id(instance_id); !ok) return ok.error();
    for (const auto& item : items)
        if (auto ok = check_item_name(item, instance_game_dir(instance_id)); !ok) return ok.error();
    if (auto none = without_game_folder(instance_id)) return *none;
    auto game = instance_game_dir(instance_id);
    return build_backup(instance_id, [&](const fs::path& into) -> Result<std::uint64_t> {
        std::uint64_t count = 0;
        for (const auto& item : items) {
            if (is_excluded(item)) continue;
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
    auto backup = backup_dir(instance_id);
    if (!entry_exists(backup)) return std::uint64_t{0};
    auto game = instance_game_dir(instance_id);
    if (auto err = create_folders(game)) return os_error(err);
    auto count = copy_top_level(backup, game);
    if (!count) return count;
    // The backup counts as restored only once every entry is back; until then any flow may run it again.
    if (auto err = clear_marker(unrestored_marker(instance_id))) return os_error(err);
    flow_steps().set(instance_id, FlowStep::none);
    return count;
}

void note_instance_deleted(std::string_view instance_id) {
    bool in_update = flow_steps().get(instance_id) == FlowStep::backed_up;
    flow_steps().set(instance_id, in_update ? FlowStep::deleted_after_backup : FlowStep::none);
}

Result<void> restore_unrestored_backup(std::string_view instance_id) {
    bool update_restores = flow_steps().get(instance_id) == FlowStep::deleted_after_backup;
    flow_steps().set(instance_id, FlowStep::none);
    if (update_restores || !has_marker(unrestored_marker(instance_id))) return {};
    auto restored = restore_backup(std::string(instance_id));
    if (!restored) return restored.error();
    return {};
}

}  // namespace quarn
