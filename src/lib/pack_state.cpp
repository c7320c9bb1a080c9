/*
 * Keeps one small JSON record per instance id, holding the keys "game", "backup" and, for a
 * current backup only, "taken_by". read_pack_state parses that record, or rebuilds the state from
 * the separate mark files of earlier versions when no record entry exists. write_pack_state writes
 * the record whole, or removes it for the default state. Only after that succeeds does it delete
 * those legacy marks, so a failed write leaves the old marks readable.
 */
#include "lib/pack_state.hpp"

#include <random>
#include <vector>

#include <fmt/format.h>

#include "lib/atomic_file.hpp"
#include "lib/instance_dirs.hpp"
#include "lib/json_read.hpp"
#include "lib/json_text.hpp"
#include "lib/os_error.hpp"
#include "platform/file_removal.hpp"
#include "platform/file_system.hpp"
#include "platform/input_file_stream.hpp"

namespace quarn {

namespace {

constexpr const char* kBadRecord = "unreadable pack state record";

std::filesystem::path record_path(std::string_view id) { return id_entry(IdFolder::instances_state, id); }

// The marks of earlier versions, each its own file: read when there is no record yet.
constexpr IdFolder kLegacyUnfinished[] = {IdFolder::instances_unfinished, IdFolder::instances_removing};
constexpr IdFolder kLegacyOwed = IdFolder::backups_unrestored;
constexpr IdFolder kLegacyMarks[] = {IdFolder::instances_unfinished, IdFolder::instances_removing,
                                     IdFolder::backups_unrestored, IdFolder::backups_current};

// Their owed mark counted only while the instance was not installed: beside a whole one it was stale.
PackState legacy_state(std::string_view id) {
    PackState state;
    for (auto folder : kLegacyUnfinished)
        if (own_entry_status(id_entry(folder, id)).exists()) state.game = PackState::Game::unfinished;
    std::vector<FolderEntry> entries;
    // A listing error counts the same as an empty folder, so beside a folder that cannot be listed
    // an owed mark still counts.
    bool holds_something = !list_folder(instance_dir(id), entries) && !entries.empty();
    if (own_entry_status(id_entry(kLegacyOwed, id)).exists() &&
        (state.game == PackState::Game::unfinished || !holds_something))
        state.backup = PackState::Backup::owed;
    return state;
}

// Any value other than unfinished is written as "whole", matching the default that parse_record
// starts from.
const char* game_text(PackState::Game game) { return game == PackState::Game::unfinished ? "unfinished" : "whole"; }

const char* backup_text(PackState::Backup backup) {
    switch (backup) {
        case PackState::Backup::current: return "current";
        case PackState::Backup::owed: return "owed";
        case PackState::Backup::none: break;
    }
    return "none";
}

Result<PackState> parse_record(std::string_view text) {
    auto value = parse_json_text(text);
    if (!value || !value->is_object()) return make_error(kBadRecord);
    PackState state;
    // A missing key or a non-string value reads as "". That is refused for "game" and "backup",
    // but leaves taken_by empty.
    auto text_of = [&](const char* key) -> std::string {
        auto it = value->find(key);
        return it != value->end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    auto game = text_of("game"), backup = text_of("backup");
    if (game == "unfinished") state.game = PackState::Game::unfinished;
    else if (game != "whole") return make_error(kBadRecord);
    if (backup == "current") state.backup = PackState::Backup::current;
    else if (backup == "owed") state.backup = PackState::Backup::owed;
    else if (backup != "none") return make_error(kBadRecord);
    state.taken_by = text_of("taken_by");
    return state;
}

}  // namespace

const std::string& this_process_stamp() {
    static const std::string stamp = [] {
        std::random_device random;
        // Computed once per process by the static initializer, from four random_device values each
        // printed as at least eight hex digits.
        return fmt::format("{:08x}{:08x}{:08x}{:08x}", random(), random(), random(), random());
    }();
    return stamp;
}

Result<PackState> read_pack_state(std::string_view id) {
    auto path = record_path(id);
    InputFileStream in(path);
    if (!in) {
        // errno is copied before own_entry_status, whose own calls may change it.
        int err = errno;
        // Only an ENOENT open whose entry is itself absent means "no record yet". Any other
        // failure gives the system's text instead of a legacy guess.
        if (err == ENOENT && !own_entry_status(path).exists()) return legacy_state(id);
        return make_error(errno_text(err));
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file opened but reading it failed part way, so the text cannot be trusted as a record.
    if (in.read_failed()) return make_error(kBadRecord);
    return parse_record(text);
}

Result<void> write_pack_state(std::string_view id, const PackState& state) {
    auto path = record_path(id);
    if (state == PackState{}) {
        // A record that is already gone counts as success, so writing the default twice succeeds.
        if (auto err = remove_file(path); err && err != std::errc::no_such_file_or_directory)
            return make_error(os_error_text(err));
    } else {
        if (auto err = create_folders(path.parent_path())) return make_error(os_error_text(err));
        json record = {{"backup", backup_text(state.backup)}, {"game", game_text(state.game)}};
        // Leaving taken_by out for other backups means an owed or none record reads back with an
        // empty taken_by, equal to the state written.
        if (state.backup == PackState::Backup::current) record["taken_by"] = state.taken_by;
        // Returning here keeps the legacy marks in place, since no record yet stands to replace
        // them.
        if (auto written = write_file_atomically(path, to_json_text(record)); !written) return written;
    }
    // Removal errors are ignored: a mark that is already missing or cannot be removed does not
    // undo the record just written.
    for (auto folder : kLegacyMarks) remove_file(id_entry(folder, id));
    return {};
}

}  // namespace quarn
