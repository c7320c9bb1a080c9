#pragma once
// What the disk says of one pack beyond its folders: one small record per instance id
// ("instances-state/<id>"), always written whole (a temporary file renamed over it), so every step of a flow
// is one transition and a kill or a full disk never leaves two records that disagree. No record reads as a
// whole game folder and no backup that matters.

#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace quarn {

struct PackState {
    // unfinished: the game folder holds part of some work (a removal or an extraction that did not complete);
    // the pack is not installed, and the next extraction clears the folder first.
    enum class Game { whole, unfinished } game = Game::whole;
    // current: the backup holds what the game folder holds now, taken by the process named in `taken_by`;
    // owed: the game folder was deleted after it, so only the backup holds the player's files, until an
    // extraction has brought them back.
    enum class Backup { none, current, owed } backup = Backup::none;
    std::string taken_by;

    bool operator==(const PackState&) const = default;
};

// The stamp of this process, different in every process: a current backup counts only in the process that
// took it, so a flow killed between its backup and its delete leaves nothing that a later delete would owe.
const std::string& this_process_stamp();

// The record of the id, or the default when there is none. The system's text when it cannot be read or does not
// hold a record (a pack whose state cannot be told is treated as unfinished by instance_unfinished).
Result<PackState> read_pack_state(std::string_view id);

// Writes the record whole; the default state removes it. The marks of earlier versions of the launcher, which
// the record replaces, are dropped once it stands.
Result<void> write_pack_state(std::string_view id, const PackState& state);

}  // namespace quarn
