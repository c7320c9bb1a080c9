/*
 * Checks that the command table holds exactly a fixed map of names to sync or async modes. It then
 * checks that dispatch refuses names outside the table without ever calling the reply.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/command_table.hpp"

namespace quarn {
namespace {

// The launcher serves exactly the page's 26 commands, nine of them as tasks; nothing else answers.
TEST(CommandTable, HoldsThePagesCommandsAndNoOthers) {
    // The map is keyed by name, so the comparison ignores the table's order but not each command's
    // mode.
    const std::map<std::string, Mode> expected = {
        {"delete_file", Mode::sync},          {"load_settings", Mode::sync},
        {"save_settings", Mode::sync},        {"open_external", Mode::sync},
        {"restore_backup", Mode::sync},       {"delete_instance", Mode::sync},
        {"backup_instance", Mode::sync},      {"backup_selected", Mode::sync},
        {"get_launcher_dir", Mode::sync},     {"get_launcher_version", Mode::sync},
        {"get_instance_info", Mode::sync},    {"open_instance_folder", Mode::sync},
        {"open_launcher_folder", Mode::sync}, {"list_instance_entries", Mode::sync},
        {"get_installed_version", Mode::sync}, {"set_installed_version", Mode::sync},
        {"install_launcher_update", Mode::sync}, {"extract_zip", Mode::async},
        {"download_file", Mode::async},       {"fetch_config", Mode::async},
        {"authenticate", Mode::async},        {"refresh_account", Mode::async},
        {"fetch_player_textures", Mode::async}, {"upload_skin", Mode::async},
        {"upload_cape", Mode::async},         {"launch_minecraft", Mode::async},
    };
    std::map<std::string, Mode> table;
    // emplace returns false for a name already seen, so a duplicate row fails here even though the
    // map would hide it.
    for (const auto& row : command_table()) EXPECT_TRUE(table.emplace(std::string(row.name), row.mode).second) << row.name;
    EXPECT_EQ(table, expected);

    // The window tests' own commands are not among them.
    for (const char* name : {"test_emit", "test_sleep", "test_exit"}) {
        bool replied = false;
        // An unknown name makes dispatch_command return false, and replied must stay false,
        // proving the reply callback was never called.
        EXPECT_FALSE(dispatch_command(Request{.command = name, .reply = [&](Reply) { replied = true; }})) << name;
        EXPECT_FALSE(replied) << name;
    }
}

}  // namespace
}  // namespace quarn
