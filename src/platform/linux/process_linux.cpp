#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/process.hpp"

extern char** environ;

namespace quarn {

namespace {

class FdReadPipe final : public ReadPipe {
public:
    explicit FdReadPipe(int fd) : fd_(fd) {}
    ~FdReadPipe() override { ::close(fd_); }
    FdReadPipe(const FdReadPipe&) = delete;
    FdReadPipe& operator=(const FdReadPipe&) = delete;

    std::ptrdiff_t read(char* buffer, std::size_t size) override {
        for (;;) {
            ssize_t n = ::read(fd_, buffer, size);
            if (n >= 0) return n;
            if (errno != EINTR) return -1;
        }
    }

private:
    int fd_;
};

class PosixChild final : public ChildProcess {
public:
    PosixChild(pid_t pid, int out_fd, int err_fd) : pid_(pid), out_fd_(out_fd), err_fd_(err_fd) {}
    ~PosixChild() override {
        if (out_fd_ >= 0) ::close(out_fd_);
        if (err_fd_ >= 0) ::close(err_fd_);
    }
    PosixChild(const PosixChild&) = delete;
    PosixChild& operator=(const PosixChild&) = delete;

    std::uint32_t pid() const override { return pid_ > 0 ? static_cast<std::uint32_t>(pid_) : 0; }

    std::unique_ptr<ReadPipe> take_stdout() override { return take(out_fd_); }
    std::unique_ptr<ReadPipe> take_stderr() override { return take(err_fd_); }

    WaitOutcome wait() override {
        WaitOutcome outcome;
        if (reaped_) {
            outcome.error = std::strerror(ECHILD);
            return outcome;
        }
        int status = 0;
        pid_t got;
        do {
            got = ::waitpid(pid_, &status, 0);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            outcome.error = std::strerror(errno);
            return outcome;
        }
        reaped_ = true;
        outcome.waited = true;
        if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
        return outcome;
    }

private:
    static std::unique_ptr<ReadPipe> take(int& fd) {
        if (fd < 0) return nullptr;
        auto pipe = std::make_unique<FdReadPipe>(fd);
        fd = -1;
        return pipe;
    }

    pid_t pid_;
    int out_fd_;
    int err_fd_;
    bool reaped_ = false;
};

// Closes what it holds unless released; keeps every early return of start() leak-free.
struct FdPair {
    int fd[2] = {-1, -1};  // read end, write end
    ~FdPair() {
        for (int f : fd)
            if (f >= 0) ::close(f);
    }
    int release_read() {
        int f = fd[0];
        fd[0] = -1;
        return f;
    }
};

struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
};

}  // namespace

StartOutcome ProcessLauncher::start() const {
    StartOutcome outcome;
    auto fail = [&outcome](int err) {
        outcome.error = std::strerror(err);
        return std::move(outcome);
    };

    // posix_spawn enters the working folder before exec, so a relative program with a folder part is made
    // absolute here to keep it relative to the launcher's folder.
    std::filesystem::path resolved = program;
    if (resolved.is_relative() && resolved.has_parent_path()) {
        std::error_code ec;
        resolved = std::filesystem::absolute(resolved, ec);
        if (ec) return fail(ec.value());
    }

    FdPair out, err;
    if (stdout_mode == OutputMode::pipe && ::pipe2(out.fd, O_CLOEXEC) != 0) return fail(errno);
    if (stderr_mode == OutputMode::pipe && ::pipe2(err.fd, O_CLOEXEC) != 0) return fail(errno);

    SpawnSetup setup;
    if (stdin_mode == StdinMode::null_device) {
        posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    }
    // dup2 onto 1 and 2 clears close-on-exec on the child's copies only; the originals close at exec.
    if (out.fd[1] >= 0) posix_spawn_file_actions_adddup2(&setup.actions, out.fd[1], 1);
    if (err.fd[1] >= 0) posix_spawn_file_actions_adddup2(&setup.actions, err.fd[1], 2);
    if (!working_dir.empty()) {
        posix_spawn_file_actions_addchdir_np(&setup.actions, working_dir.c_str());
    }

    // Own session: the child survives the launcher's terminal and process group. Signals start from their
    // defaults and an empty mask, whatever the launcher's threads had set.
    sigset_t empty_mask, all_signals;
    sigemptyset(&empty_mask);
    sigfillset(&all_signals);
    posix_spawnattr_setsigmask(&setup.attr, &empty_mask);
    posix_spawnattr_setsigdefault(&setup.attr, &all_signals);
    posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argv_text;
    argv_text.reserve(args.size() + 1);
    argv_text.push_back(program.string());
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(argv_text.size() + 1);
    for (auto& arg : argv_text) argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawnp searches PATH only for a name without '/', which is what `resolved` keeps bare.
    int rc = ::posix_spawnp(&pid, resolved.c_str(), &setup.actions, &setup.attr, argv.data(), environ);
    if (rc != 0) return fail(rc);

    // The write ends close with `out` and `err`, so the child holds the only ones and its exit ends the streams.
    outcome.process = std::make_unique<PosixChild>(pid, out.release_read(), err.release_read());
    return outcome;
}

}  // namespace quarn
