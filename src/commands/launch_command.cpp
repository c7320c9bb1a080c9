#include "commands/launch_command.hpp"

#include "commands/backups.hpp"
#include "lib/path_rules.hpp"

namespace quarn {

Result<LaunchResult> launch_minecraft(AppHandle app, LaunchParams params) {
    // The id rule of every id command: a name that opens another pack's folder (a Windows short name) is
    // refused before that pack's backup state or files are touched.
    if (!check_instance_id(params.instance_id)) return make_error(kInstanceNotInstalled);
    // The player may change the game folder from here on: a backup taken before no longer holds it all.
    if (auto ended = end_current_backup(params.instance_id); !ended) return ended.error();
    auto pid = run_launch(app, params);
    if (!pid) return pid.error();
    return LaunchResult{*pid};
}

}  // namespace quarn
