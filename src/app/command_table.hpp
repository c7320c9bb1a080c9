#pragma once

#include <span>

#include "lib/dispatch.hpp"

namespace quarn {

// The page's commands, each with its mode and the reading of its arguments.
std::span<const CommandRow> command_table();

// The backend's entry for every page command. False when the name is not in the table (the shell then
// answers "Command {} not found").
bool dispatch_command(Request request);

}  // namespace quarn
