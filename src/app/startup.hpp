#pragma once
// Process start-up: the configuration, the window shell, the setup hook and the loop.

#include <span>

#include "app/app_config.hpp"
#include "lib/dispatch.hpp"
#include "lib/shell.hpp"

namespace quarn {

// Builds the configuration (on its own 8 MiB thread), the shell and the window, runs the loop and ends the
// process with the loop's exit code. Every start-up failure is fatal: a message on standard error and, where
// the failure is ours, exit code 101. `args` are the process arguments; "--automation" lets WebKitWebDriver
// drive the window. `extra_commands` are served beside the page's commands (the window tests' own build).
[[noreturn]] void run_application(int argc, char** argv, std::span<const CommandRow> extra_commands = {});

// Runs once, on the main thread, right after the window exists; its work goes to a task of its own, so the
// page's first files are served meanwhile. Never fails.
void on_app_setup(const AppHandle& app);

// The body of the configuration thread: the configuration around the embedded page files.
AppConfig build_app_config();

}  // namespace quarn
