#pragma once
// Starting the game: its Java command line, the marker file, the process, and the observers that report its
// output and exit to the page.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/launch/game_command.hpp"
#include "launcher/launch/launch_params.hpp"
#include "lib/result.hpp"
#include "lib/shell.hpp"

namespace quarn {

inline constexpr const char* kGameStartedEvent = "minecraft-started";

// The Java arguments in their fixed order: -Xms, -Xmx, -Dterminal.jline=false, -javaagent:<jar>=<root>, the
// pipeline's JVM arguments, its main class, its game arguments. `agent_jar` is already in the command line's
// slash form. They carry the access token: never log or show them.
std::vector<std::string> java_arguments(const LaunchParams& params, const std::string& agent_jar,
                                        const std::string& agent_root, const GameCommand& command);

// Creates the game folder when missing and writes launcher.key there with the 21-character marker; failures are
// ignored (the game-side component decides what a missing marker means).
void prepare_game_folder(const std::filesystem::path& game_dir);

// Starts the program in the game folder with stdin on the null device and both outputs piped, emits
// "minecraft-started" with the pid, then starts the readers of both pipes, the exit waiter and the log tailer,
// and answers the pid at once. Fails with "Failed to start Java: {}" and the system's text.
Result<std::uint32_t> start_game(const AppHandle& app, const std::string& java_program,
                                 const std::vector<std::string>& args, const std::filesystem::path& game_dir);

}  // namespace quarn
