#include "app/command_table.hpp"

#include <array>

#include "commands/launcher_info.hpp"
#include "lib/app_identity.hpp"

namespace quarn {

namespace {

const std::array kCommands = {
    CommandRow{"get_launcher_version", Mode::sync,
               [](const Request&) { return Reply::success(to_json_text(json(kLauncherVersion))); }},
    CommandRow{"get_launcher_dir", Mode::sync, [](const Request& r) { return run_command(r, get_launcher_dir); }},
};

}  // namespace

std::span<const CommandRow> command_table() { return kCommands; }

bool dispatch_command(Request request) { return dispatch_with(command_table(), std::move(request)); }

bool dispatch_command_once(Request request) { return dispatch_command(std::move(request)); }

}  // namespace quarn
