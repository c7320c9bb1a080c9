#pragma once
// The launch road of launch_minecraft: from the parameters of an installed instance to a running game whose
// output and exit reach the page as events.

#include <cstdint>
#include <string>

#include "launcher/launch/game_command.hpp"
#include "launcher/launch/launch_params.hpp"
#include "lib/json_read.hpp"
#include "lib/result.hpp"
#include "lib/shell.hpp"

namespace quarn {

inline constexpr const char* kInstanceNotInstalled = "Instance not installed";
inline constexpr const char* kNotSignedIn = "Не выполнена авторизация. Войдите в аккаунт в лаунчере.";

struct LaunchResult {
    std::uint32_t pid = 0;  // 0 when the started process reports none
};

ordered_json to_json_value(const LaunchResult& result);  // {"pid":N}

// The sign-in values after their defaults ("Player", "", the all-zero uuid). Fails with the Russian sign-in
// text when the access token or the user name is empty or the uuid begins with "00000000-".
Result<GameAccount> check_sign_in(const LaunchParams& params);

// The whole road: the instance ("Instance not installed", also for an id that is not a plain folder name), the
// pack's versions, the sign-in, the agent jar, the tracker, the Java program (provisioned when the runtime is
// not ready), the install pipeline, the marker file and the start ("Failed to start Java: {}"). Answers the
// game's pid once it runs; its output and exit follow as events. Blocking: runs in the command's task.
Result<std::uint32_t> run_launch(const AppHandle& app, const LaunchParams& params);

}  // namespace quarn
