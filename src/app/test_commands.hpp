#pragma once
// Commands only the window tests use, to drive the shell with what no page command offers yet: an
// asynchronous command that emits events from its worker thread, one that holds its task for a while, and
// one that ends the application with an exit code from a worker thread.
// Built only with QUARN_TEST_COMMANDS (on with the tests) and served only when the environment sets
// QUARN_TEST_COMMANDS=1; a normal start never has them.

#include <span>

#include "lib/dispatch.hpp"

namespace quarn {

// Empty unless the build has them and QUARN_TEST_COMMANDS=1.
std::span<const CommandRow> test_command_table();

}  // namespace quarn
