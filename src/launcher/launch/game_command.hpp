#pragma once
// The game's command line: the classpath file, the main class, the JVM arguments and the game arguments, from
// what the installation answered and the account the launch signed in with. Nothing here fails.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "launcher/install/game_platform.hpp"
#include "launcher/install/installed_game.hpp"
#include "launcher/progress/progress_tracker.hpp"

namespace quarn {

// The values "${...}" placeholders of a game argument stand for.
struct LaunchArgValues {
    std::string username;
    std::string game_version;
    std::string game_dir;     // slash form
    std::string assets_root;  // slash form
    std::string asset_index;
    std::string uuid;
    std::string access_token;
};

// Replaces the ten placeholders in order; none when the result is empty or still holds "${".
std::optional<std::string> substitute_launch_arg(const std::string& argument, const LaunchArgValues& values);

// The values "${...}" placeholders of a JVM argument stand for.
struct JvmArgValues {
    std::string natives_directory;  // slash form
    std::string library_directory;  // slash form
    std::string version_name;
    std::string classpath;  // native texts joined by the platform's separator
};

// The five replacements, then the -DignoreList= suffix; none when a "${" remains.
std::optional<std::string> substitute_jvm_arg(const std::string& argument, const JvmArgValues& values,
                                              const GamePlatform& platform);

// CR LF between entries, none after the last.
std::string classpath_file_text(const std::vector<std::string>& entries);

// The signed-in account a game runs as. The token is run-time only: never stored or logged.
struct GameAccount {
    std::string username;
    std::string access_token;
    std::string uuid;
};

// The game's command line but for the memory and agent options the launch puts in front.
struct GameCommand {
    std::string main_class;
    std::vector<std::string> jvm_args;
    std::vector<std::string> game_args;
    std::filesystem::path game_dir;  // the game's working folder
};

// Writes cache/classpath.txt (failures ignored), emits "Запуск..." at 98 and answers the command line.
GameCommand build_game_command(const InstalledGame& game, const GameAccount& account, ProgressTracker& tracker,
                                 const GamePlatform& platform);

}  // namespace quarn
