#include "launcher/launch/launch.hpp"

#include "launcher/launch/agent_jar.hpp"
#include "launcher/install/game_platform.hpp"
#include "launcher/launch/game_start.hpp"
#include "launcher/install/install_pipeline.hpp"
#include "launcher/launch/instance_pack.hpp"
#include "launcher/launch/java_runtime.hpp"
#include "launcher/progress/progress_tracker.hpp"
#include "lib/http_client.hpp"
#include "lib/instance_dirs.hpp"
#include "lib/path_rules.hpp"
#include "lib/server_addresses.hpp"
#include "platform/path_text.hpp"

namespace quarn {

namespace {

constexpr const char* kPlaceholderUuidPrefix = "00000000-";

// The configured program unchanged; else a provisioning run unless the runtime is ready, and then the
// runtime's program whenever it is there (even after a run that did not finish, or could not fetch the
// manifest), "java" from the search path only without it. Step 0 stays pending only for a configured program.
std::string choose_java_program(const LaunchParams& params, ProgressTracker& tracker) {
    if (params.java_path && !params.java_path->empty()) return *params.java_path;
    if (!java_runtime_ready()) (void)provision_java_runtime(tracker, kStepJava);
    tracker.set_status(kStepJava, StepStatus::done);
    return path_exists(java_exe_path()) ? path_to_text(java_exe_path()) : std::string("java");
}

}  // namespace

ordered_json to_json_value(const LaunchResult& result) { return ordered_json{{"pid", result.pid}}; }

Result<GameAccount> check_sign_in(const LaunchParams& params) {
    GameAccount sign_in{params.username.value_or(kDefaultUsername), params.access_token.value_or(""),
                   params.uuid.value_or(kDefaultUuid)};
    if (sign_in.access_token.empty() || sign_in.username.empty() || sign_in.uuid.starts_with(kPlaceholderUuidPrefix))
        return make_error(kNotSignedIn);
    return sign_in;
}

Result<std::uint32_t> run_launch(const AppHandle& app, const LaunchParams& params) {
    // A refused id names no instance: nothing is looked up for it.
    if (!check_instance_id(params.instance_id)) return make_error(kInstanceNotInstalled);
    auto instance = instance_dir(params.instance_id);
    // An extraction that did not complete installed nothing.
    if (!path_exists(instance) || instance_unfinished(params.instance_id)) return make_error(kInstanceNotInstalled);

    auto versions = read_pack_versions(instance);
    auto sign_in = check_sign_in(params);
    if (!sign_in) return sign_in.error();
    auto agent_jar = ensure_agent_jar(app);
    if (!agent_jar) return agent_jar.error();

    auto tracker =
        std::make_shared<ProgressTracker>(app, launch_step_names(), MonotonicClock{}, ProgressTracker::kHeartbeat);
    std::string java_program;
    auto installed = [&] {
        // The launch's downloads reuse their connections from step to step; they close before the game starts.
        ConnectionPool connections;
        UseConnectionPool reuse(&connections);
        java_program = choose_java_program(params, *tracker);
        return install_game_version(InstallRequest{versions.minecraft, versions.forge, instance, java_program, tracker});
    }();
    if (!installed) return installed.error();

    const GamePlatform& platform = host_game_platform();
    const GameCommand command = build_game_command(*installed, *sign_in, *tracker, platform);
    auto args = java_arguments(params, platform.slash_form(path_to_text(*agent_jar)), agent_root(), command);
    prepare_game_folder(command.game_dir);
    return start_game(app, java_program, args, command.game_dir);
}

}  // namespace quarn
