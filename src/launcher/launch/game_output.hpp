#pragma once
// Watching a running game: its standard output and error forwarded line by line, its exit code, and the new
// lines of its logs/latest.log. Lines reach the page as "minecraft-output" events (a JSON string without the
// line end), the exit as one "minecraft-exit" event (a bare integer). Every failure here ends in silence and
// nothing stops the game. The access token is on the game's command line, never in anything sent from here.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "lib/shell.hpp"
#include "platform/process.hpp"

namespace quarn {

inline constexpr const char* kGameOutputEvent = "minecraft-output";
inline constexpr const char* kGameExitEvent = "minecraft-exit";

using ExitedFlag = std::shared_ptr<std::atomic<bool>>;
using LineSink = std::function<void(const std::string&)>;

// Splits a pipe's bytes into lines: a line ends at a line feed, which is removed together with one carriage
// return before it; a last line without a line feed keeps its carriage return. Bytes that are not valid UTF-8
// become U+FFFD and the stream goes on (a game on a non-UTF-8 system must not lose all later output).
class PipeLineSplitter {
public:
    void feed(std::string_view bytes, const LineSink& sink);
    void finish(const LineSink& sink);  // the last line, when the stream did not end with a line feed

private:
    std::string pending_;
};

// Reads the pipe to its end (or first read error) and emits every line, empty lines included, in order.
// Blocking; stream_output_lines runs it as a task of its own.
void forward_output_lines(const AppHandle& app, ReadPipe& pipe);
void stream_output_lines(AppHandle app, std::unique_ptr<ReadPipe> pipe);

// The exit code read as signed 32 bits, or -1 when the process was ended by a signal or waiting failed.
int exit_code_for_page(const WaitOutcome& outcome);

// Waits for the process, sets the flag, then emits "minecraft-exit". Blocking; wait_game_exit runs it as a task.
void report_game_exit(const AppHandle& app, ChildProcess& process, std::atomic<bool>& exited);
void wait_game_exit(AppHandle app, std::unique_ptr<ChildProcess> process, ExitedFlag exited);

// One reader of a growing log file. Each pass reads what was added since the last one and hands over the
// complete lines (decoded with U+FFFD for bad bytes, trailing carriage returns removed, empty ones skipped);
// an unfinished last line waits for its line feed. A file last written before the whole second of
// `launch_time` is a log of an earlier run: its old content is skipped. A file that shrinks is read again from
// its start. The file is open only during a pass, shared so that the game may write, rename or delete it.
class LogTail {
public:
    LogTail(std::filesystem::path path, std::filesystem::file_time_type launch_time);
    void pass(const LineSink& sink);

    std::uint64_t position() const { return position_; }

private:
    std::filesystem::path path_;
    std::filesystem::file_time_type launch_time_;
    std::uint64_t position_ = 0;
    std::string pending_;
    bool first_pass_ = true;
};

// Polls <game folder>/logs/latest.log every 300 ms until the flag is set, then makes one last pass 400 ms
// later and ends. spawn_log_tail starts it as a task and returns at once.
void tail_latest_log(const AppHandle& app, const std::atomic<bool>& exited, const std::filesystem::path& log_path,
                     std::filesystem::file_time_type launch_time);
void spawn_log_tail(AppHandle app, ExitedFlag exited, const std::filesystem::path& game_dir,
                    std::filesystem::file_time_type launch_time);

}  // namespace quarn
