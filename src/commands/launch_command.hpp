#pragma once
// The page's one command for playing.

#include "launcher/launch/launch.hpp"
#include "launcher/launch/launch_params.hpp"
#include "lib/result.hpp"
#include "lib/shell.hpp"

namespace quarn {

// Runs the launch road and answers {"pid":N} once the game runs; the game's output and exit follow as events.
// From its start the instance's backup is no longer current.
Result<LaunchResult> launch_minecraft(AppHandle app, LaunchParams params);

}  // namespace quarn
