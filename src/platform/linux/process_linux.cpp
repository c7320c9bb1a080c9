#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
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

// Where the child looks for the program: the name itself when it has a '/', else each folder of PATH in turn
// (the system's default path without one), worked out before the fork so the child only makes system calls.
// A relative or empty folder of PATH is the launcher's folder, made absolute here: the child enters its working
// folder before exec, and a child with one and a child without would otherwise find different programs.
std::vector<std::string> program_candidates(const std::filesystem::path& program) {
    const std::string name = program.string();
    if (name.find('/') != std::string::npos) return {name};
    std::error_code ec;
    const std::string here = std::filesystem::current_path(ec).string();
    std::string search;
    if (const char* path = ::getenv("PATH")) {
        search = path;
    } else {
        search.resize(::confstr(_CS_PATH, nullptr, 0));
        if (!search.empty()) ::confstr(_CS_PATH, search.data(), search.size());
        search.resize(std::strlen(search.c_str()));
    }
    std::vector<std::string> candidates;
    std::size_t from = 0;
    while (true) {
        const auto colon = search.find(':', from);
        std::string folder = search.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        if (folder.empty()) folder = ".";  // an empty entry is the current folder
        if (folder.front() == '/') candidates.push_back(folder + "/" + name);
        else if (!ec) candidates.push_back(here + "/" + folder + "/" + name);  // else no folder to take it from
        if (colon == std::string::npos) return candidates;
        from = colon + 1;
    }
}

void close_from(int first, int last) {
    if (first > last) return;
    if (::close_range(static_cast<unsigned>(first), static_cast<unsigned>(last), 0) == 0) return;
    // A kernel without close_range: every possible descriptor in turn.
    const long open_max = ::sysconf(_SC_OPEN_MAX);
    const int limit = std::min(last, open_max > 0 ? static_cast<int>(std::min(open_max, 1L << 20)) - 1 : 65535);
    for (int fd = first; fd <= limit; ++fd) ::close(fd);
}

// Puts `fd` at `target` without close-on-exec.
bool place(int fd, int target) {
    if (fd == target) return ::fcntl(fd, F_SETFD, 0) == 0;
    return ::dup2(fd, target) == target;
}

// The program's candidates tried in turn: a missing one (or a missing folder) lets the next be tried, a refused
// one too but the search then ends in "permission denied", and any other failure ends it at once.
struct CandidateSearch {
    int last = ENOENT;
    bool denied = false;

    bool goes_on_after(int error) {
        last = error;
        if (error == EACCES) denied = true;
        return error == EACCES || error == ENOENT || error == ENOTDIR;
    }
    int failure() const { return denied && (last == ENOENT || last == ENOTDIR) ? EACCES : last; }
};

// The kernel's own signal set and action (rt_sigaction, rt_sigprocmask): 64 signals, and an action of a
// handler, its flags, a restorer and a mask. Zero in every field is the default action.
using KernelSignalSet = std::uint64_t;
constexpr int kKernelSignals = 64;
struct KernelSignalAction {
    std::uintptr_t handler = 0;
    unsigned long flags = 0;
    std::uintptr_t restorer = 0;
    KernelSignalSet mask = 0;
};

// Every signal, the C library's own included: its sigfillset leaves out 32 and 33, and its posix_spawn then
// starts the child with those two ignored.
sigset_t every_signal() {
    sigset_t all;
    sigfillset(&all);
    constexpr std::size_t bits = 8 * sizeof(all.__val[0]);
    for (int sig = 1; sig <= kKernelSignals; ++sig) all.__val[(sig - 1) / bits] |= 1UL << ((sig - 1) % bits);
    return all;
}

// What the child gets between its start and exec, in this order, whichever way it is started: both ways apply
// this one list, so neither can drop a step the other keeps.
struct SetupStep {
    enum Kind {
        default_signals,  // every signal at its default and an empty mask, whatever the launcher's threads set
        own_session,      // the child survives the launcher's terminal and process group
        null_stdin,       // stdin from the null device
        place_fd,         // `fd` at `target`
        enter_folder,     // `folder` becomes the current folder
        close_others,     // nothing of the launcher beyond the three streams (curl's sockets carry no close-on-exec)
    } kind;
    int fd = -1;
    int target = -1;
    const char* folder = nullptr;
};

std::vector<SetupStep> child_setup(const ProcessLauncher& settings, int out_write, int err_write) {
    std::vector<SetupStep> steps{{SetupStep::default_signals}, {SetupStep::own_session}};
    if (settings.stdin_mode == StdinMode::null_device) steps.push_back({SetupStep::null_stdin});
    if (out_write >= 0) steps.push_back({SetupStep::place_fd, out_write, 1});
    if (err_write >= 0) steps.push_back({SetupStep::place_fd, err_write, 2});
    if (!settings.working_dir.empty()) steps.push_back({SetupStep::enter_folder, -1, -1, settings.working_dir.c_str()});
    steps.push_back({SetupStep::close_others});
    return steps;
}

// Ends the child after a failure, telling the launcher its errno value.
[[noreturn]] void fail_in_child(int report, int error) {
    while (::write(report, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

// Applies one step in the child itself, between fork and exec: only async-signal-safe calls. Answers 0 or the
// errno value of what failed. The report pipe stays open: it closes at exec by itself.
int apply_in_child(const SetupStep& step, int report) {
    switch (step.kind) {
        case SetupStep::default_signals: {
            // Straight to the kernel: the C library's sigaction refuses the signals it keeps for itself (32
            // and 33), and a launcher started with those ignored would hand that on through exec. An all-zero
            // kernel action is SIG_DFL with no flags and an empty mask.
            const KernelSignalAction default_action{};
            for (int sig = 1; sig <= kKernelSignals; ++sig)
                ::syscall(SYS_rt_sigaction, sig, &default_action, nullptr, sizeof(KernelSignalSet));
            const KernelSignalSet empty_mask = 0;
            return ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &empty_mask, nullptr, sizeof empty_mask) == 0 ? 0 : errno;
        }
        case SetupStep::own_session:
            return ::setsid() < 0 ? errno : 0;
        case SetupStep::null_stdin: {
            int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            return null >= 0 && place(null, 0) ? 0 : errno;
        }
        case SetupStep::place_fd:
            return place(step.fd, step.target) ? 0 : errno;
        case SetupStep::enter_folder:
            return ::chdir(step.folder) == 0 ? 0 : errno;
        case SetupStep::close_others:
            close_from(3, report - 1);
            close_from(report + 1, INT_MAX);
            return 0;
    }
    return EINVAL;
}

// Adds one step to what posix_spawn does before exec. Answers 0 or the error of the spawn call.
int add_to_spawn(const SetupStep& step, posix_spawn_file_actions_t& actions, posix_spawnattr_t& attributes,
                 short& flags) {
    switch (step.kind) {
        case SetupStep::default_signals: {
            sigset_t all = every_signal(), none;
            sigemptyset(&none);
            flags |= POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
            if (int e = posix_spawnattr_setsigdefault(&attributes, &all)) return e;
            return posix_spawnattr_setsigmask(&attributes, &none);
        }
        case SetupStep::own_session:
            flags |= POSIX_SPAWN_SETSID;
            return 0;
        case SetupStep::null_stdin:
            return posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        case SetupStep::place_fd:
            return posix_spawn_file_actions_adddup2(&actions, step.fd, step.target);
        case SetupStep::enter_folder:
            return posix_spawn_file_actions_addchdir_np(&actions, step.folder);
        case SetupStep::close_others:
            return posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    }
    return EINVAL;
}

// The child's side of a tied start, between fork and exec. Never returns.
[[noreturn]] void become_child(const std::vector<SetupStep>& steps, pid_t parent, int report,
                               const std::vector<std::string>& candidates, char* const* argv) {
    for (const auto& step : steps) {
        if (int error = apply_in_child(step, report)) fail_in_child(report, error);
        // The tie is made once the child leads its own session, and only while the launcher still runs.
        if (step.kind == SetupStep::own_session) {
            if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail_in_child(report, errno);
            if (::getppid() != parent) ::_exit(127);  // the launcher ended before the tie was made
        }
    }
    CandidateSearch search;
    for (const auto& candidate : candidates) {
        ::execve(candidate.c_str(), argv, environ);
        if (!search.goes_on_after(errno)) break;
    }
    fail_in_child(report, search.failure());
}

// The child of a process not tied to the launcher, through posix_spawn: the system's spawn shares the launcher's
// memory until exec instead of copying its page tables, which a fork of a large launcher pays for on every
// start. Answers the pid, or the errno value of what failed.
struct Spawned {
    pid_t pid = -1;
    int error = 0;
};
Spawned spawn_child(const std::vector<SetupStep>& steps, const std::vector<std::string>& candidates,
                    char* const* argv) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (int e = posix_spawn_file_actions_init(&actions)) return {-1, e};
    if (int e = posix_spawnattr_init(&attributes)) {
        posix_spawn_file_actions_destroy(&actions);
        return {-1, e};
    }
    int error = 0;
    short flags = 0;
    for (const auto& step : steps) {
        if (error == 0) error = add_to_spawn(step, actions, attributes, flags);
    }
    if (error == 0) error = posix_spawnattr_setflags(&attributes, flags);

    Spawned spawned;
    if (error != 0) {
        spawned.error = error;
    } else {
        CandidateSearch search;
        for (const auto& candidate : candidates) {
            const int result = posix_spawn(&spawned.pid, candidate.c_str(), &actions, &attributes, argv, environ);
            if (result == 0) break;
            spawned.pid = -1;
            if (!search.goes_on_after(result)) break;
        }
        if (spawned.pid < 0) spawned.error = search.failure();
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return spawned;
}

}  // namespace

StartOutcome ProcessLauncher::start() const {
    StartOutcome outcome;
    auto fail = [&outcome](int err) {
        outcome.error = std::strerror(err);
        return std::move(outcome);
    };

    // The child enters the working folder before exec, so a relative program with a folder part is made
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

    std::vector<std::string> argv_text;
    argv_text.reserve(args.size() + 1);
    argv_text.push_back(program.string());
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(argv_text.size() + 1);
    for (auto& arg : argv_text) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const auto candidates = program_candidates(resolved);
    const auto steps = child_setup(*this, out.fd[1], err.fd[1]);

    if (!ends_with_launcher) {
        const Spawned spawned = spawn_child(steps, candidates, argv.data());
        if (spawned.pid < 0) return fail(spawned.error);
        outcome.process = std::make_unique<PosixChild>(spawned.pid, out.release_read(), err.release_read());
        return outcome;
    }

    // The tie to the launcher (PR_SET_PDEATHSIG) needs a child of our own.
    FdPair report;
    if (::pipe2(report.fd, O_CLOEXEC) != 0) return fail(errno);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) return fail(errno);
    if (pid == 0) become_child(steps, parent, report.fd[1], candidates, argv.data());

    // The report's write end closes at the child's exec: no bytes then means the program runs.
    ::close(report.fd[1]);
    report.fd[1] = -1;
    int child_error = 0;
    ssize_t got;
    do {
        got = ::read(report.fd[0], &child_error, sizeof child_error);
    } while (got < 0 && errno == EINTR);
    if (got > 0) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return fail(child_error);
    }

    // The write ends close with `out` and `err`, so the child holds the only ones and its exit ends the streams.
    outcome.process = std::make_unique<PosixChild>(pid, out.release_read(), err.release_read());
    return outcome;
}

}  // namespace quarn
