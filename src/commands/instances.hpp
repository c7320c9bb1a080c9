#pragma once
// Instances (one unpacked pack each, under "instances" in the data folder) and the record of installed
// pack versions, instances_meta.json.

#include <optional>
#include <string>
#include <vector>

#include "lib/json_read.hpp"
#include "lib/result.hpp"

namespace quarn {

struct InstanceInfo {
    bool installed = false;            // the instance folder can be listed and holds at least one item
    std::optional<std::string> path;   // absent when the instance folder does not exist
};

struct InstanceEntry {
    std::string name;
    bool is_dir = false;  // a real folder; links and junctions are false whatever they point to
};

ordered_json to_json_value(const InstanceInfo& info);
ordered_json to_json_value(const InstanceEntry& entry);
ordered_json to_json_value(const std::vector<InstanceEntry>& entries);

// Refuses an id that is not a plain folder name; never fails otherwise.
Result<InstanceInfo> get_instance_info(std::string instance_id);

// The version recorded for the id (any text is a key), or none. Never fails.
Result<std::optional<std::string>> get_installed_version(std::string instance_id);

// Records the version, keeping every other member; rewrites the file in one step, under an advisory lock
// (instances_meta.json.lock) that other launchers on the same data folder take too.
Result<void> set_installed_version(std::string instance_id, std::string version);

// The game folder's top-level items without mmc-pack.json and mods: folders first, then by the lower-case
// form of the name. An empty list when there is no game folder.
Result<std::vector<InstanceEntry>> list_instance_entries(std::string instance_id);

// Removes the instance folder with everything in it; links met inside are removed as links, their targets
// untouched. Null when there is no folder. The recorded version stays. The instance counts as unfinished
// (not installed) from before the first removal on, so a removal cut short or failed part way never reads as
// installed. A backup this process took current, or one already owed, is owed to the next extraction; any
// other backup is owed nothing from now on (its folder stays). Takes the pack's lock: kPackBusy while another
// process changes the pack.
Result<void> delete_instance(std::string instance_id);

}  // namespace quarn
