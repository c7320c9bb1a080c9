#include "commands/backups.hpp"

#include <functional>

#include "lib/data_dir.hpp"
#include "lib/instance_dirs.hpp"
#include "lib/os_error.hpp"
#include "lib/path_rules.hpp"
#include "platform/path_text.hpp"

namespace quarn {

namespace fs = std::filesystem;

namespace {

bool is_excluded(const std::string& name) { return name == "mmc-pack.json" || name == "mods"; }

// Beside "backups", not inside it, so no instance id can name the folder where a backup is built.
fs::path staging_dir(std::string_view id) { return launcher_data_dir() / "backups-staging" / path_from_text(id); }

Error os_error(const std::error_code& ec) { return make_error(os_error_text(ec)); }

// Builds a backup in a fresh staging folder with `fill` (which answers the count), then swaps it in. On
// failure the staging folder is removed and the previous backup is untouched.
Result<std::uint64_t> build_backup(std::string_view id, const std::function<Result<std::uint64_t>(const fs::path&)>& fill) {
    auto staging = staging_dir(id);
    std::error_code ec;
    fs::remove_all(staging, ec);
    fs::create_directories(staging, ec);
    if (ec) return os_error(ec);

    auto count = fill(staging);
    if (!count) {
        fs::remove_all(staging, ec);
        return count;
    }

    // Two renames, because a folder cannot be renamed over a non-empty one: the old backup steps aside,
    // the new one takes its place, then the old one is removed.
    auto target = backup_dir(id);
    auto retired = staging;
    retired += ".old";
    fs::remove_all(retired, ec);
    fs::create_directories(target.parent_path(), ec);
    if (ec) return os_error(ec);
    bool had_old = fs::exists(fs::symlink_status(target, ec));
    if (had_old) {
        fs::rename(target, retired, ec);
        if (ec) {
            fs::remove_all(staging, ec);
            return os_error(ec);
        }
    }
    fs::rename(staging, target, ec);
    if (ec) {
        std::error_code ignored;
        if (had_old) fs::rename(retired, target, ignored);
        fs::remove_all(staging, ignored);
        return os_error(ec);
    }
    fs::remove_all(retired, ec);
    return count;
}

}  // namespace

Result<void> copy_recursive(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (fs::is_directory(from, ec)) {
        fs::create_directories(to, ec);
        if (ec) return os_error(ec);
        fs::directory_iterator it(from, ec);
        if (ec) return os_error(ec);
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (auto r = copy_recursive(it->path(), to / it->path().filename()); !r) return r;
        }
        if (ec) return os_error(ec);
        return {};
    }
    fs::create_directories(to.parent_path(), ec);
    if (ec) return os_error(ec);
    // The file is replaced by hand: on Windows, libstdc++'s copy_file refuses overwrite_existing ("File exists").
    if (fs::is_regular_file(fs::symlink_status(to, ec)) && !fs::remove(to, ec)) return os_error(ec);
    fs::copy_file(from, to, ec);
    if (ec) return os_error(ec);
    return {};
}

Result<std::uint64_t> backup_instance(std::string instance_id) {
    if (auto ok = check_instance_id(instance_id); !ok) return ok.error();
    auto game = instance_game_dir(instance_id);
    std::error_code ec;
    if (!fs::exists(game, ec)) return std::uint64_t{0};
    return build_backup(instance_id, [&](const fs::path& into) -> Result<std::uint64_t> {
        std::error_code ec;
        fs::directory_iterator it(game, ec);
        if (ec) return os_error(ec);
        std::uint64_t count = 0;
        // Listing order, unsorted; an entry that cannot be read is skipped.
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            std::string name = path_to_text(it->path().filename());
            if (is_excluded(name)) continue;
            if (auto r = copy_recursive(it->path(), into / it->path().filename()); !r) return r.error();
            ++count;
        }
        return count;
    });
}

Result<std::uint64_t> backup_selected(std::string instance_id, std::vector<std::string> items) {
    if (auto ok = check_instance_id(instance_id); !ok) return ok.error();
    for (const auto& item : items)
        if (auto ok = check_item_name(item); !ok) return ok.error();
    auto game = instance_game_dir(instance_id);
    std::error_code ec;
    if (!fs::exists(game, ec)) return std::uint64_t{0};
    return build_backup(instance_id, [&](const fs::path& into) -> Result<std::uint64_t> {
        std::uint64_t count = 0;
        for (const auto& item : items) {
            if (is_excluded(item)) continue;
            auto from = game / path_from_text(item);
            std::error_code ec;
            if (!fs::exists(from, ec)) continue;
            if (auto r = copy_recursive(from, into / path_from_text(item)); !r) return r.error();
            ++count;
        }
        return count;
    });
}

Result<std::uint64_t> restore_backup(std::string instance_id) {
    if (auto ok = check_instance_id(instance_id); !ok) return ok.error();
    auto backup = backup_dir(instance_id);
    std::error_code ec;
    if (!fs::exists(backup, ec)) return std::uint64_t{0};
    auto game = instance_game_dir(instance_id);
    fs::create_directories(game, ec);
    if (ec) return os_error(ec);
    fs::directory_iterator it(backup, ec);
    if (ec) return os_error(ec);
    std::uint64_t count = 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = path_to_text(it->path().filename());
        if (is_excluded(name)) continue;
        if (auto r = copy_recursive(it->path(), game / it->path().filename()); !r) return r.error();
        ++count;
    }
    return count;
}

}  // namespace quarn
