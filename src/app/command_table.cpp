/*
 * Maps each command name the page may invoke to a handler and a sync or async mode, in one static
 * table. dispatch_command hands this table and the request to dispatch_with. Every handler except
 * the version query calls run_command with the command function and a list of argument
 * descriptors. Arg<T>{"key"} names a field of the call's arguments object, which is read as T.
 * AppArg{} appears in some lists as a descriptor that names no key.
 */
#include "app/command_table.hpp"

#include <array>

#include "commands/auth_exchange.hpp"
#include "commands/player_textures.hpp"
#include "commands/sign_in.hpp"
#include "commands/texture_upload.hpp"
#include "commands/backups.hpp"
#include "commands/delete_file.hpp"
#include "commands/download.hpp"
#include "commands/extract.hpp"
#include "commands/instances.hpp"
#include "commands/launch_command.hpp"
#include "commands/launcher_info.hpp"
#include "commands/remote_config.hpp"
#include "commands/self_update.hpp"
#include "commands/settings.hpp"
#include "commands/shell_open.hpp"
#include "lib/app_identity.hpp"

namespace quarn {

namespace {

// std::array deduces its element type and row count from the initializers. A new command is added
// by appending a row whose name the page passes verbatim to invoke. The first row bypasses
// run_command, takes no arguments and replies with the launcher version encoded as a JSON string.
const std::array kCommands = {
    CommandRow{"get_launcher_version", Mode::sync,
               [](const Request&) { return Reply::success(to_json_text(json(kLauncherVersion))); }},
    CommandRow{"get_launcher_dir", Mode::sync, [](const Request& r) { return run_command(r, get_launcher_dir); }},
    CommandRow{"load_settings", Mode::sync, [](const Request& r) { return run_command(r, load_settings); }},
    CommandRow{"save_settings", Mode::sync,
               [](const Request& r) { return run_command(r, save_settings, Arg<LauncherSettings>{"settings"}); }},
    CommandRow{"get_instance_info", Mode::sync,
               [](const Request& r) { return run_command(r, get_instance_info, Arg<std::string>{"instanceId"}); }},
    CommandRow{"get_installed_version", Mode::sync,
               [](const Request& r) { return run_command(r, get_installed_version, Arg<std::string>{"instanceId"}); }},
    CommandRow{"set_installed_version", Mode::sync,
               [](const Request& r) {
                   // The version is read from the key version; set_installed_version is the only
                   // instance row here that takes a second string.
                   return run_command(r, set_installed_version, Arg<std::string>{"instanceId"},
                                      Arg<std::string>{"version"});
               }},
    CommandRow{"list_instance_entries", Mode::sync,
               [](const Request& r) { return run_command(r, list_instance_entries, Arg<std::string>{"instanceId"}); }},
    CommandRow{"delete_instance", Mode::sync,
               [](const Request& r) { return run_command(r, delete_instance, Arg<std::string>{"instanceId"}); }},
    CommandRow{"backup_instance", Mode::sync,
               [](const Request& r) { return run_command(r, backup_instance, Arg<std::string>{"instanceId"}); }},
    CommandRow{"backup_selected", Mode::sync,
               [](const Request& r) {
                   // items is read as std::vector<std::string>, so the page sends a JSON array of
                   // strings.
                   return run_command(r, backup_selected, Arg<std::string>{"instanceId"},
                                      Arg<std::vector<std::string>>{"items"});
               }},
    CommandRow{"restore_backup", Mode::sync,
               [](const Request& r) { return run_command(r, restore_backup, Arg<std::string>{"instanceId"}); }},
    CommandRow{"delete_file", Mode::sync,
               [](const Request& r) { return run_command(r, delete_file, Arg<std::string>{"path"}); }},
    CommandRow{"open_external", Mode::sync,
               [](const Request& r) { return run_command(r, open_external, AppArg{}, Arg<std::string>{"url"}); }},
    CommandRow{"open_instance_folder", Mode::sync,
               [](const Request& r) {
                   // The open_external, open_instance_folder and open_launcher_folder rows all
                   // pass AppArg{} first.
                   return run_command(r, open_instance_folder, AppArg{}, Arg<std::string>{"instanceId"});
               }},
    CommandRow{"open_launcher_folder", Mode::sync,
               [](const Request& r) { return run_command(r, open_launcher_folder, AppArg{}); }},
    CommandRow{"extract_zip", Mode::async,
               [](const Request& r) {
                   // extract_zip runs as async, while the backup and restore rows above run as
                   // sync.
                   return run_command(r, extract_zip, Arg<std::string>{"zipPath"}, Arg<std::string>{"instanceId"});
               }},
    CommandRow{"download_file", Mode::async,
               [](const Request& r) {
                   // download_file pairs AppArg{} with two string keys, url and destPath.
                   return run_command(r, download_file, AppArg{}, Arg<std::string>{"url"},
                                      Arg<std::string>{"destPath"});
               }},
    CommandRow{"install_launcher_update", Mode::sync,
               [](const Request& r) {
                   // install_launcher_update is sync even though it passes AppArg{}, like the
                   // open_* rows.
                   return run_command(r, install_launcher_update, AppArg{}, Arg<std::string>{"installerPath"});
               }},
    CommandRow{"launch_minecraft", Mode::async,
               [](const Request& r) {
                   // launch_minecraft reads its whole parameter set from the single key params as
                   // LaunchParams.
                   return run_command(r, launch_minecraft, AppArg{}, Arg<LaunchParams>{"params"});
               }},
    CommandRow{"fetch_config", Mode::async,
               [](const Request& r) { return run_command(r, fetch_config, Arg<std::string>{"url"}); }},
    CommandRow{"authenticate", Mode::async,
               [](const Request& r) {
                   // clientToken is read as std::optional<std::string> here, while refresh_account
                   // below reads it as a plain std::string.
                   return run_command(r, authenticate, Arg<std::string>{"username"}, Arg<std::string>{"password"},
                                      Arg<std::optional<std::string>>{"clientToken"});
               }},
    CommandRow{"refresh_account", Mode::async,
               [](const Request& r) {
                   // Both refresh_account keys are plain strings, unlike the optional clientToken
                   // of authenticate above.
                   return run_command(r, refresh_account, Arg<std::string>{"accessToken"},
                                      Arg<std::string>{"clientToken"});
               }},
    CommandRow{"fetch_player_textures", Mode::async,
               [](const Request& r) { return run_command(r, fetch_player_textures, Arg<std::string>{"uuid"}); }},
    CommandRow{"upload_skin", Mode::async,
               [](const Request& r) {
                   // model is read as an optional string and fileBytes as
                   // std::vector<std::uint8_t>; upload_cape below reads the same keys except
                   // model.
                   return run_command(r, upload_skin, Arg<std::string>{"accessToken"}, Arg<std::string>{"uuid"},
                                      Arg<std::optional<std::string>>{"model"},
                                      Arg<std::vector<std::uint8_t>>{"fileBytes"});
               }},
    CommandRow{"upload_cape", Mode::async,
               [](const Request& r) {
                   // upload_cape is the last row of the table, and like the other upload and
                   // account rows it runs as async.
                   return run_command(r, upload_cape, Arg<std::string>{"accessToken"}, Arg<std::string>{"uuid"},
                                      Arg<std::vector<std::uint8_t>>{"fileBytes"});
               }},
};

}  // namespace

// The span views the static array, so it remains valid for the whole run.
std::span<const CommandRow> command_table() { return kCommands; }

// The request is moved into dispatch_with along with the table, and dispatch_with's bool result is
// returned unchanged.
bool dispatch_command(Request request) { return dispatch_with(command_table(), std::move(request)); }


}  // namespace quarn
