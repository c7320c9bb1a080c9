/*
 * Builds the Java argument list and starts the game process with its observers. java_arguments
 * puts the memory, terminal and agent options ahead of the lists of the GameCommand. start_game
 * launches the program with both outputs piped and hands each pipe, the process and a shared exit
 * flag to background tasks before returning the pid.
 */
#include "launcher/launch/game_start.hpp"

#include <fmt/format.h>

#include <system_error>

#include "launcher/launch/game_output.hpp"
#include "lib/launcher_key.hpp"
#include "lib/server_addresses.hpp"
#include "platform/file_system.hpp"
#include "platform/output_file.hpp"
#include "platform/path_text.hpp"
#include "platform/process.hpp"

namespace quarn {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStartFailed = "Failed to start Java: {}";

}  // namespace

std::vector<std::string> java_arguments(const LaunchParams& params, const std::string& agent_jar,
                                        const std::string& agent_root, const GameCommand& command) {
    // An unset memory value falls back to its default; a min_memory of 2048 gives "-Xms2048M".
    std::vector<std::string> args = {
        fmt::format("-Xms{}M", params.min_memory.value_or(kDefaultMinMemory)),
        fmt::format("-Xmx{}M", params.max_memory.value_or(kDefaultMaxMemory)),
        "-Dterminal.jline=false",
        fmt::format("-javaagent:{}={}", agent_jar, agent_root),
    };
    args.insert(args.end(), command.jvm_args.begin(), command.jvm_args.end());
    // The main class sits between the two lists because Java passes everything after it to the
    // program rather than to the JVM.
    args.push_back(command.main_class);
    args.insert(args.end(), command.game_args.begin(), command.game_args.end());
    return args;
}

void prepare_game_folder(const fs::path& game_dir) {
    create_folders(game_dir);
    OutputFile key;
    if (!key.create(game_dir / "launcher.key")) key.write(launcher_key_marker());
}

Result<std::uint32_t> start_game(const AppHandle& app, const std::string& java_program,
                                 const std::vector<std::string>& args, const fs::path& game_dir) {
    ProcessLauncher game;
    game.program = path_from_text(java_program);  // UTF-8, not the system code page
    game.args = args;
    game.working_dir = game_dir;
    // With stdin on the null device, a game that reads its input sees end-of-file at once.
    game.stdin_mode = StdinMode::null_device;
    game.stdout_mode = OutputMode::pipe;
    game.stderr_mode = OutputMode::pipe;
    auto started = game.start();
    if (!started.process) return make_error(fmt::format(kStartFailed, started.error));

    std::uint32_t pid = started.process->pid();
    // Emitted before any reader is started, so the page has the pid before the first output line
    // arrives.
    app->emit(kGameStartedEvent, std::to_string(pid));
    // A missing stream starts no reader, and start_game still succeeds.
    if (auto out = started.process->take_stdout()) stream_output_lines(app, std::move(out));
    if (auto err = started.process->take_stderr()) stream_output_lines(app, std::move(err));
    // The waiter receives a copy of this flag and the tailer the moved original, so both see the
    // same atomic.
    auto exited = std::make_shared<std::atomic<bool>>(false);
    wait_game_exit(app, std::move(started.process), exited);
    // Read after the start: a log last written before this moment belongs to an earlier run.
    spawn_log_tail(app, std::move(exited), game_dir, fs::file_time_type::clock::now());
    return pid;
}

}  // namespace quarn
