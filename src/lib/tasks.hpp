#pragma once
// The task runtime: one thread per task. Tasks block for long (a game's output until it exits, a request up to
// its time limit), so a fixed pool could be starved.

#include <cstddef>
#include <functional>
#include <vector>

namespace quarn {

// Runs the task on a new detached thread and returns at once. Tasks are never joined: the process may end
// while they run.
void spawn_task(std::function<void()> task);

// How many spawned tasks have not finished yet (for hosts that wait for their tasks before exiting).
std::size_t running_tasks();

// Blocks until no spawned task runs.
void wait_for_tasks();

}  // namespace quarn
