#pragma once
// The folders of the data folder that hold one entry per instance id: the instance, its backup and their marks,
// each folder beside the others so no id can name the entry of another. The id rule looks in every one of them
// for an entry the id would name under another name, so a new folder goes here and nowhere else.

#include <array>
#include <cstddef>
#include <string_view>

namespace quarn {

enum class IdFolder : std::size_t {
    instances,
    instances_unfinished,
    instances_removing,
    instances_state,
    instances_lock,
    backups,
    backups_staging,
    backups_retired,
    backups_unrestored,
    backups_current,
};

// instances-unfinished, instances-removing, backups-unrestored and backups-current are the marks of earlier
// versions, read until the pack's record replaces them.
inline constexpr std::array<std::string_view, 10> kIdFolderNames = {
    "instances",          "instances-unfinished", "instances-removing", "instances-state",
    "instances-lock",     "backups",              "backups-staging",    "backups-retired",
    "backups-unrestored", "backups-current",
};

constexpr std::string_view id_folder_name(IdFolder folder) { return kIdFolderNames[static_cast<std::size_t>(folder)]; }

}  // namespace quarn
