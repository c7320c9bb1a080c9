#include "commands/launch_command.hpp"

namespace quarn {

Result<LaunchResult> launch_minecraft(AppHandle app, LaunchParams params) {
    auto pid = run_launch(app, params);
    if (!pid) return pid.error();
    return LaunchResult{*pid};
}

}  // namespace quarn
