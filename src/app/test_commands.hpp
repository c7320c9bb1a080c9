#pragma once
// Commands only the window tests use, to drive the shell with what no page command offers: an asynchronous
// command that emits events from its worker thread, one that holds its task for a while, and one that ends
// the application with an exit code from a worker thread. Only quarn-test-launcher is built with them.

#include <span>

#include "lib/dispatch.hpp"

namespace quarn {

std::span<const CommandRow> test_command_table();

}  // namespace quarn
