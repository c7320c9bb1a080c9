#include "commands/instances.hpp"

#include <algorithm>

#include "commands/backups.hpp"
#include "commands/stored_json.hpp"
#include "lib/atomic_file.hpp"
#include "lib/data_dir.hpp"
#include "lib/excluded_names.hpp"
#include "lib/instance_dirs.hpp"
#include "lib/pack_lock.hpp"
#include "lib/pack_state.hpp"
#include "lib/os_error.hpp"
#include "lib/path_rules.hpp"
#include "platform/file_lock.hpp"
#include "platform/file_removal.hpp"
#include "platform/file_system.hpp"
#include "platform/path_text.hpp"
#include "platform/text_case.hpp"

namespace quarn {

namespace fs = std::filesystem;

namespace {

fs::path meta_path() { return launcher_data_dir() / "instances_meta.json"; }
// Beside the file, not the file itself: the write renames a new file over it.
fs::path meta_lock_path() { return launcher_data_dir() / "instances_meta.json.lock"; }

// The stored object, or an empty one for a file that is missing, unreadable or not an object.
json read_meta() {
    auto text = read_utf8_file(meta_path());
    if (!text) return json::object();
    auto value = parse_stored_json(*text);
    if (!value || !value->is_object()) return json::object();
    return std::move(*value);
}

}  // namespace

ordered_json to_json_value(const InstanceInfo& info) {
    ordered_json out = {{"installed", info.installed}};
    if (info.path) out["path"] = *info.path;
    return out;
}

ordered_json to_json_value(const InstanceEntry& entry) { return {{"name", entry.name}, {"is_dir", entry.is_dir}}; }

ordered_json to_json_value(const std::vector<InstanceEntry>& entries) {
    ordered_json out = ordered_json::array();
    for (const auto& e : entries) out.push_back(to_json_value(e));
    return out;
}

Result<InstanceInfo> get_instance_info(std::string instance_id) {
    if (auto ok = check_instance_id(instance_id); !ok) return ok.error();
    auto folder = instance_dir(instance_id);
    if (!path_exists(folder)) return InstanceInfo{};
    InstanceInfo info;
    info.path = path_to_text(folder);
    info.installed = instance_installed(instance_id);
    return info;
}

Result<std::optional<std::string>> get_installed_version(std::string instance_id) {
    json meta = read_meta();
    auto it = meta.find(instance_id);
    if (it == meta.end() || !it->is_string()) return std::optional<std::string>();
    return std::optional<std::string>(it->get<std::string>());
}

Result<void> set_installed_version(std::string instance_id, std::string version) {
    create_folders(launcher_data_dir());
    // Read, change and write under one lock: another launcher on the same data folder recording at the
    // same moment would otherwise write back a file without this member, or this one without its own.
    FileLock lock;
    if (auto err = lock.lock(meta_lock_path())) return make_error(os_error_text(err));
    json meta = read_meta();
    meta[instance_id] = version;
    // json keeps its keys in byte order, which is the file's order.
    return write_file_atomically(meta_path(), to_json_text(meta));
}

Result<std::vector<InstanceEntry>> list_instance_entries(std::string instance_id) {
    if (auto ok = check_instance_id(instance_id); !ok) return ok.error();
    auto game = instance_game_dir(instance_id);
    if (!path_exists(game)) return std::vector<InstanceEntry>();

    struct Item {
        InstanceEntry entry;
        std::string key;
    };
    std::vector<FolderEntry> entries;
    if (auto err = list_folder(game, entries)) return make_error(os_error_text(err));
    std::vector<Item> items;
    for (const auto& found : entries) {
        std::string name = path_to_text(found.name);
        if (is_excluded_name(name)) continue;
        // The item's own kind: a link to a folder is not a folder.
        items.push_back({{name, found.own_type == fs::file_type::directory}, to_lower_text(name)});
    }
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.entry.is_dir != b.entry.is_dir) return a.entry.is_dir;
        return a.key < b.key;
    });
    std::vector<InstanceEntry> out;
    out.reserve(items.size());
    for (auto& item : items) out.push_back(std::move(item.entry));
    return out;
}

Result<void> delete_instance(std::string instance_id) {
    if (auto ok = check_instance_id(instance_id); !ok) return ok.error();
    if (auto held = hold_pack_lock(instance_id); !held) return held.error();
    auto state = read_pack_state(instance_id);
    if (!state) return state.error();
    bool present = own_entry_status(instance_dir(instance_id)).exists();
    // One record before anything goes: a removal cut short leaves an instance that is not installed, and a
    // backup that stands for what it held is owed to the next extraction.
    PackState next = *state;
    next.backup = backup_after_delete(instance_id, *state);
    next.taken_by.clear();
    if (present) next.game = PackState::Game::unfinished;
    if (next != *state)
        if (auto written = write_pack_state(instance_id, next); !written) return written.error();
    if (!present) return {};
    // Read-only entries go too. The record stays unfinished: a missing folder is not installed either way,
    // and the next extraction starts from an empty folder.
    if (auto err = remove_instance_folder(instance_id)) return make_error(os_error_text(err));
    return {};
}

}  // namespace quarn
