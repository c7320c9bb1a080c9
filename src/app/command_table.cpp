#include "app/command_table.hpp"

#include <array>

#include "commands/accounts.hpp"
#include "commands/launcher_info.hpp"
#include "lib/app_identity.hpp"

namespace quarn {

namespace {

const std::array kCommands = {
    CommandRow{"get_launcher_version", Mode::sync,
               [](const Request&) { return Reply::success(to_json_text(json(kLauncherVersion))); }},
    CommandRow{"get_launcher_dir", Mode::sync, [](const Request& r) { return run_command(r, get_launcher_dir); }},
    CommandRow{"authenticate", Mode::async,
               [](const Request& r) {
                   return run_command(r, authenticate, Arg<std::string>{"username"}, Arg<std::string>{"password"},
                                      Arg<std::optional<std::string>>{"clientToken"});
               }},
    CommandRow{"refresh_account", Mode::async,
               [](const Request& r) {
                   return run_command(r, refresh_account, Arg<std::string>{"accessToken"},
                                      Arg<std::string>{"clientToken"});
               }},
    CommandRow{"fetch_player_textures", Mode::async,
               [](const Request& r) { return run_command(r, fetch_player_textures, Arg<std::string>{"uuid"}); }},
    CommandRow{"upload_skin", Mode::async,
               [](const Request& r) {
                   return run_command(r, upload_skin, Arg<std::string>{"accessToken"}, Arg<std::string>{"uuid"},
                                      Arg<std::optional<std::string>>{"model"},
                                      Arg<std::vector<std::uint8_t>>{"fileBytes"});
               }},
    CommandRow{"upload_cape", Mode::async,
               [](const Request& r) {
                   return run_command(r, upload_cape, Arg<std::string>{"accessToken"}, Arg<std::string>{"uuid"},
                                      Arg<std::vector<std::uint8_t>>{"fileBytes"});
               }},
};

}  // namespace

std::span<const CommandRow> command_table() { return kCommands; }

bool dispatch_command(Request request) { return dispatch_with(command_table(), std::move(request)); }

bool dispatch_command_once(Request request) { return dispatch_command(std::move(request)); }

}  // namespace quarn
