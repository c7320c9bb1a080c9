#pragma once
// Starting child processes: the game, the Forge installer, the self-update's installers. A process is
// always started from a program and an argument list, never through a shell, so no argument can change what
// runs. The child inherits the launcher's environment unchanged and nothing else of it: its three standard
// streams are the only descriptors (handles) it gets, never a socket or file the launcher holds. It has its own
// session on Linux and no console window on Windows, and dropping the handle neither waits for it nor ends it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

enum class StdinMode { null_device, inherit };
enum class OutputMode { pipe, inherit };

// The read end of a child's output pipe, owned. Close-on-exec, so no other child keeps it open.
class ReadPipe {
public:
    virtual ~ReadPipe() = default;
    // Blocks until bytes arrive. Answers how many were read (at most `size`), 0 at the end of the stream,
    // -1 on a read error.
    virtual std::ptrdiff_t read(char* buffer, std::size_t size) = 0;
};

struct WaitOutcome {
    bool waited = false;           // false: waiting failed, `error` says why
    std::optional<int> exit_code;  // none when the process was ended by a signal
    std::string error;
};

class ChildProcess {
public:
    virtual ~ChildProcess() = default;
    // The system's process id, 0 when it reports none.
    virtual std::uint32_t pid() const = 0;
    // The read ends of piped output; each can be taken once (null when not piped or already taken).
    virtual std::unique_ptr<ReadPipe> take_stdout() = 0;
    virtual std::unique_ptr<ReadPipe> take_stderr() = 0;
    // Blocks until the process ends. A second call after a successful one fails.
    virtual WaitOutcome wait() = 0;
};

struct StartOutcome {
    std::unique_ptr<ChildProcess> process;  // null when the start failed
    std::string error;                      // the system's error text when it failed
};

struct ProcessLauncher {
    // A program without a folder part is looked up on the search path; a relative one with a folder part
    // is taken from the launcher's current folder, not from `working_dir`.
    std::filesystem::path program;
    std::vector<std::string> args;      // argv[1..], each passed as exactly one argument
    std::filesystem::path working_dir;  // empty: the launcher's current folder
    StdinMode stdin_mode = StdinMode::null_device;
    OutputMode stdout_mode = OutputMode::pipe;
    OutputMode stderr_mode = OutputMode::pipe;
    // Ends with the launcher: the child is killed when the launcher ends, however it ends (kill -9 included),
    // so a helper the launcher waits for never runs on beside the next one. Otherwise it outlives the launcher.
    // On Linux the child is tied to the thread that starts it, which must live until the child has ended.
    bool ends_with_launcher = false;

    // Starts the process. Fails with the system's error text (for example "No such file or directory")
    // when the program cannot be run or the working folder cannot be entered.
    StartOutcome start() const;
};

// Reads the pipe to its end and answers everything read (what arrived before a read error included).
std::string read_to_end(ReadPipe& pipe);

}  // namespace quarn
