/*
 * Carries a running game's output to the page: pipe bytes pass through PipeLineSplitter, log-file
 * bytes through LogTail, and each finished line is emitted as a JSON string. stream_output_lines,
 * wait_game_exit and spawn_log_tail each move their pipe, process or flag into a spawned task and
 * return. The exit waiter and the log tailer share one atomic flag: the waiter sets it once the
 * process has ended, and the tailer then makes one last pass and stops.
 */
#include "launcher/launch/game_output.hpp"

#include <chrono>
#include <system_error>
#include <thread>

#include "lib/json_read.hpp"
#include "lib/tasks.hpp"
#include "platform/shared_input_file.hpp"
#include "platform/utf8.hpp"

namespace quarn {

namespace {

constexpr std::size_t kBlockSize = 8192;
constexpr auto kLogPollInterval = std::chrono::milliseconds(300);
constexpr auto kLogLastPassDelay = std::chrono::milliseconds(400);

// Serialising through json quotes and escapes the text, so a line holding quotes or backslashes
// still reaches the page as one JSON string.
void emit_line(const AppHandle& app, const std::string& line) {
    app->emit(kGameOutputEvent, to_json_text(json(line)));
}

}  // namespace

void PipeLineSplitter::feed(std::string_view bytes, const LineSink& sink) {
    pending_.append(bytes);
    std::size_t start = 0;
    // Example: pending "ab\r\ncd" emits "ab", start moves to 4, and the erase below keeps "cd" for
    // the next feed.
    for (std::size_t lf; (lf = pending_.find('\n', start)) != std::string::npos; start = lf + 1) {
        std::string_view line(pending_.data() + start, lf - start);
        // Only one carriage return goes: "a\r\r\n" is emitted as "a\r".
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        sink(to_valid_utf8(line));
    }
    pending_.erase(0, start);
}

void PipeLineSplitter::finish(const LineSink& sink) {
    // pending_ is cleared afterwards, so a second finish emits nothing.
    if (!pending_.empty()) sink(to_valid_utf8(pending_));
    pending_.clear();
}

void forward_output_lines(const AppHandle& app, ReadPipe& pipe) {
    PipeLineSplitter splitter;
    auto sink = [&app](const std::string& line) { emit_line(app, line); };
    char buffer[kBlockSize];
    for (;;) {
        auto n = pipe.read(buffer, sizeof buffer);
        if (n <= 0) break;  // end of stream, or a read error: both end the reader silently
        splitter.feed(std::string_view(buffer, static_cast<std::size_t>(n)), sink);
    }
    splitter.finish(sink);
}

void stream_output_lines(AppHandle app, std::unique_ptr<ReadPipe> pipe) {
    // The unique_ptr is moved into a shared_ptr held by the task's lambda, which keeps the pipe
    // alive as long as the task runs.
    spawn_task([app = std::move(app), pipe = std::shared_ptr<ReadPipe>(std::move(pipe))] {
        forward_output_lines(app, *pipe);
    });
}

int exit_code_for_page(const WaitOutcome& outcome) {
    if (!outcome.waited || !outcome.exit_code) return -1;
    return *outcome.exit_code;
}

void report_game_exit(const AppHandle& app, ChildProcess& process, std::atomic<bool>& exited) {
    int code = exit_code_for_page(process.wait());
    // The flag is set before the exit event is emitted, and the tailer waits 400 ms before its
    // last pass, so the final log lines may reach the page after "minecraft-exit".
    exited.store(true);
    app->emit(kGameExitEvent, std::to_string(code));
}

void wait_game_exit(AppHandle app, std::unique_ptr<ChildProcess> process, ExitedFlag exited) {
    spawn_task([app = std::move(app), process = std::shared_ptr<ChildProcess>(std::move(process)),
                exited = std::move(exited)] { report_game_exit(app, *process, *exited); });
}

LogTail::LogTail(std::filesystem::path path, std::filesystem::file_time_type launch_time)
    : path_(std::move(path)), launch_time_(launch_time) {}

void LogTail::pass(const LineSink& sink) {
    SharedInputFile file;
    if (!file.open(path_)) return;

    // Without metadata the position stays and the first-pass rule waits for a later pass.
    if (auto facts = file.facts()) {
        // Example: position 5000 with a file now 120 bytes long restarts at 0 and drops the half
        // line held from the old content.
        if (facts->size < position_) {
            position_ = 0;
            pending_.clear();
        }
        if (first_pass_) {
            // Example: a launch at 12:00:05.7 floors to 12:00:05; a log last written at 12:00:05.2
            // is read from its start, and one written at 12:00:04.9 is skipped by starting at its
            // current size.
            first_pass_ = false;
            // File times may hold whole seconds only (and come from a coarser clock than the launch's): a log
            // written in the launch's own second is this run's.
            if (facts->last_write < std::chrono::floor<std::chrono::seconds>(launch_time_)) position_ = facts->size;
        }
    }

    // A failed seek ends the pass with position and pending bytes unchanged, so the next pass
    // tries again.
    if (!file.seek(position_)) return;
    char buffer[kBlockSize];
    for (;;) {
        auto n = file.read(buffer, sizeof buffer);
        if (n <= 0) break;  // the end, or a read error: what came before stays
        // The position counts raw bytes read, so it stays comparable with the file size used for
        // the shrink check above.
        position_ += static_cast<std::uint64_t>(n);
        pending_.append(buffer, static_cast<std::size_t>(n));
    }

    // Without any line feed nothing is emitted yet; the bytes stay pending for a later pass.
    auto last_lf = pending_.rfind('\n');
    if (last_lf == std::string::npos) return;
    // complete stops before the last line feed, so the final piece has no line feed and the loop
    // ends through the npos branch.
    std::string_view complete(pending_.data(), last_lf);
    std::size_t start = 0;
    for (;;) {
        auto lf = complete.find('\n', start);
        std::string_view piece = complete.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
        std::string line = to_valid_utf8(piece);
        while (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) sink(line);
        if (lf == std::string_view::npos) break;
        start = lf + 1;
    }
    pending_.erase(0, last_lf + 1);
}

void tail_latest_log(const AppHandle& app, const std::atomic<bool>& exited, const std::filesystem::path& log_path,
                     std::filesystem::file_time_type launch_time) {
    LogTail tail(log_path, launch_time);
    auto sink = [&app](const std::string& line) { emit_line(app, line); };
    for (;;) {
        // The flag is checked before each pass, so after the exit exactly one more pass runs,
        // after the delay.
        if (exited.load()) {
            std::this_thread::sleep_for(kLogLastPassDelay);
            tail.pass(sink);
            return;
        }
        tail.pass(sink);
        std::this_thread::sleep_for(kLogPollInterval);
    }
}

void spawn_log_tail(AppHandle app, ExitedFlag exited, const std::filesystem::path& game_dir,
                    std::filesystem::file_time_type launch_time) {
    auto log_path = game_dir / "logs" / "latest.log";
    spawn_task([app = std::move(app), exited = std::move(exited), log_path, launch_time] {
        tail_latest_log(app, *exited, log_path, launch_time);
    });
}

}  // namespace quarn
