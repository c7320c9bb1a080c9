#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "platform/process.hpp"
#include "process_run.hpp"
#include "temp_dir.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

// Runs /bin/sh with a script: the test picks the shell as its program; the launcher itself never does.
ProcessLauncher shell(const std::string& script, std::vector<std::string> extra = {}) {
    ProcessLauncher launcher;
    launcher.program = "/bin/sh";
    launcher.args = {"-c", script, "sh"};
    launcher.args.insert(launcher.args.end(), extra.begin(), extra.end());
    return launcher;
}

using test::run;

// Every behaviour holds for both ways of starting a child: tied to the launcher (fork and exec) or not
// (posix_spawn).
class Process : public testing::TestWithParam<bool> {
protected:
    ProcessLauncher shell(const std::string& script, std::vector<std::string> extra = {}) const {
        return tie(quarn::shell(script, std::move(extra)));
    }
    ProcessLauncher tie(ProcessLauncher launcher) const {
        launcher.ends_with_launcher = GetParam();
        return launcher;
    }
};

INSTANTIATE_TEST_SUITE_P(BothStarts, Process, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Tied" : "Spawned"; });

TEST_P(Process, PassesEachArgumentUnchangedWithoutAShell) {
    // printf is found on the search path; none of these may be split, expanded or interpreted.
    auto launcher = tie({});
    launcher.program = "printf";
    launcher.args = {"[%s]", "a b", "", "$HOME", "; echo hacked", "'q'\"", "*", "Загрузка"};
    auto done = run(launcher);
    EXPECT_EQ(done.out, "[a b][][$HOME][; echo hacked]['q'\"][*][Загрузка]");
    EXPECT_EQ(done.exit.exit_code, 0);
}

TEST_P(Process, SeparatesStdoutAndStderrAndReportsTheExitCode) {
    auto done = run(shell("printf 'out1\\nout2'; printf 'err1\\n' >&2; exit 3"));
    EXPECT_EQ(done.out, "out1\nout2");
    EXPECT_EQ(done.err, "err1\n");
    EXPECT_TRUE(done.exit.waited);
    EXPECT_EQ(done.exit.exit_code, 3);
}

// The launcher's own stdin for the time of one test: a pipe that holds `bytes` and then ends.
class StdinHolding {
public:
    explicit StdinHolding(const std::string& bytes) : saved_(::dup(0)) {
        int pipe_fds[2];
        EXPECT_EQ(::pipe(pipe_fds), 0);
        EXPECT_EQ(::write(pipe_fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(pipe_fds[1]);
        ::dup2(pipe_fds[0], 0);
        ::close(pipe_fds[0]);
    }
    ~StdinHolding() {
        ::dup2(saved_, 0);
        ::close(saved_);
    }
    StdinHolding(const StdinHolding&) = delete;
    StdinHolding& operator=(const StdinHolding&) = delete;

private:
    int saved_;
};

TEST_P(Process, StdinIsTheNullDeviceUnlessInherited) {
    // The launcher's stdin holds bytes: a child that inherits it by mistake echoes them.
    const std::pair<StdinMode, const char*> rows[] = {
        {StdinMode::null_device, "end\n"},
        {StdinMode::inherit, "bytes of the launcher's stdin\nend\n"},
    };
    for (auto [mode, expected] : rows) {
        StdinHolding stdin_bytes("bytes of the launcher's stdin\n");
        auto launcher = shell("cat; echo end");
        launcher.stdin_mode = mode;
        EXPECT_EQ(run(launcher).out, expected) << (mode == StdinMode::inherit ? "inherited" : "null device");
    }
}

TEST_P(Process, RunsInTheWorkingFolderWithTheInheritedEnvironment) {
    test::TempDir dir;
    test::ScopedEnv env("QUARN_PROCESS_TEST", "inherited value");
    auto launcher = shell("pwd -P; printf %s \"$QUARN_PROCESS_TEST\"");
    launcher.working_dir = dir.path();
    auto done = run(launcher);
    EXPECT_EQ(done.out, fs::canonical(dir.path()).string() + "\ninherited value");
}

// A relative program, or one found through a relative or empty folder of PATH, is the launcher's, whether the
// child has a working folder or not: the game (with one) and the Forge installer (without) run the same java.
TEST_P(Process, RelativeProgramsAndSearchFoldersAreTakenFromTheLaunchersFolder) {
    test::TempDir here, elsewhere;
    for (const auto& dir : {here.path(), elsewhere.path()}) {
        const std::string said = dir == here.path() ? "from-here" : "from-elsewhere";
        for (const auto& tool : {dir / "tool.sh", dir / "bin" / "tool.sh"}) {
            test::write_file(tool, "#!/bin/sh\necho " + said + "\n");
            fs::permissions(tool, fs::perms::owner_all);
        }
    }
    struct Row {
        const char* why;
        const char* program;
        const char* path;  // PATH for the run
    } rows[] = {
        {"a relative program with a folder part", "./tool.sh", "/usr/bin:/bin"},
        {"a relative folder of PATH", "tool.sh", "bin"},
        {"an empty folder of PATH", "tool.sh", "/nonexistent:"},
        {"a \".\" folder of PATH", "tool.sh", "."},
    };
    auto previous = fs::current_path();
    fs::current_path(here.path());
    for (const auto& row : rows) {
        test::ScopedEnv path("PATH", row.path);
        for (bool with_folder : {true, false}) {
            auto launcher = tie({});
            launcher.program = row.program;
            if (with_folder) launcher.working_dir = elsewhere.path();
            EXPECT_EQ(run(launcher).out, "from-here\n") << row.why << (with_folder ? ", with" : ", without")
                                                          << " a working folder";
        }
    }
    fs::current_path(previous);
}

// The kernel's action of one signal, read and set past the C library (which keeps 32 and 33 to itself).
struct KernelAction {
    std::uintptr_t handler = 0;
    unsigned long flags = 0;
    std::uintptr_t restorer = 0;
    std::uint64_t mask = 0;
};

// Sets the launcher up as a desktop may start it: some signals ignored (the C library's own two included, as
// its posix_spawn leaves them) and some blocked in the starting thread. Undone at the end of the scope.
class UnusualSignals {
public:
    UnusualSignals() {
        for (int sig : kIgnored) {
            KernelAction ignore;
            ignore.handler = reinterpret_cast<std::uintptr_t>(SIG_IGN);
            ::syscall(SYS_rt_sigaction, sig, &ignore, &saved_[sig], sizeof(std::uint64_t));
        }
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGUSR2);
        sigaddset(&blocked, SIGRTMIN + 6);
        pthread_sigmask(SIG_BLOCK, &blocked, &old_mask_);
    }
    ~UnusualSignals() {
        pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
        for (int sig : kIgnored) ::syscall(SYS_rt_sigaction, sig, &saved_[sig], nullptr, sizeof(std::uint64_t));
    }
    UnusualSignals(const UnusualSignals&) = delete;
    UnusualSignals& operator=(const UnusualSignals&) = delete;

private:
    static constexpr int kIgnored[] = {SIGUSR1, SIGHUP, 32, 33, 40};
    KernelAction saved_[65];
    sigset_t old_mask_;
};

// A line of /proc/self/status as the child saw it.
std::string status_field(const std::string& status, const std::string& name) {
    std::istringstream lines(status);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with(name + ":")) return line.substr(name.size() + 1);
    return "(missing)";
}

// Whatever the launcher ignores or blocks, the child starts with every signal at its default and none blocked.
TEST_P(Process, ChildStartsWithEverySignalAtItsDefaultAndNoneBlocked) {
    std::string status;
    {
        UnusualSignals unusual;
        auto launcher = tie({});
        launcher.program = "/bin/cat";
        launcher.args = {"/proc/self/status"};
        status = run(launcher).out;
    }
    EXPECT_EQ(status_field(status, "SigIgn"), "\t0000000000000000");
    EXPECT_EQ(status_field(status, "SigBlk"), "\t0000000000000000");
}

TEST_P(Process, RunsInItsOwnSession) {
    // The fifth field after the command name in /proc/<pid>/stat is the session id; a leader's equals its pid.
    auto done = run(shell("echo $$; cut -d ')' -f 2 /proc/$$/stat | cut -d ' ' -f 5"));
    std::istringstream lines(done.out);
    std::string pid, session;
    lines >> pid >> session;
    EXPECT_FALSE(pid.empty());
    EXPECT_EQ(session, pid);
}

TEST_P(Process, SignalledProcessHasNoExitCode) {
    auto done = run(shell("kill -9 $$"));
    EXPECT_TRUE(done.exit.waited);
    EXPECT_FALSE(done.exit.exit_code.has_value());
}

TEST_P(Process, PidIsTheChildsAndASecondWaitFails) {
    auto started = shell("echo $$").start();
    ASSERT_TRUE(started.process) << started.error;
    auto out = started.process->take_stdout();
    ASSERT_TRUE(out);
    EXPECT_FALSE(started.process->take_stdout()) << "a pipe is taken once";
    EXPECT_EQ(read_to_end(*out), std::to_string(started.process->pid()) + "\n");
    EXPECT_TRUE(started.process->wait().waited);
    auto again = started.process->wait();
    EXPECT_FALSE(again.waited);
    EXPECT_FALSE(again.error.empty());
}

std::set<std::string> fds_of(std::uint32_t pid) {
    std::set<std::string> fds;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fmt::format("/proc/{}/fd", pid), ec))
        fds.insert(entry.path().filename().string());
    return fds;
}

// Whether the process still runs (a zombie has ended: it only waits to be reaped).
bool running(pid_t pid) {
    std::ifstream stat(fmt::format("/proc/{}/stat", pid));
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

TEST(Process, ChildGetsItsThreeStreamsAndNothingElseOfTheLauncher) {
    // What the launcher holds while it starts a game: another child's pipes, sockets and files without
    // close-on-exec (as curl opens its connections), a listening socket.
    auto held = shell("sleep 5").start();
    ASSERT_TRUE(held.process);
    int plain_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    int pair[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    int file = ::open("/proc/self/stat", O_RDONLY);
    ASSERT_GE(plain_socket, 0);
    ASSERT_GE(file, 0);

    for (bool tied : {false, true}) {
        for (bool piped : {true, false}) {
            ProcessLauncher sleeper;
            sleeper.program = "sleep";
            sleeper.args = {"5"};
            sleeper.ends_with_launcher = tied;
            if (!piped) sleeper.stdout_mode = sleeper.stderr_mode = OutputMode::inherit;
            auto started = sleeper.start();
            ASSERT_TRUE(started.process) << started.error;
            // The program's loader opens its libraries for a moment after the start; an inherited descriptor
            // stays for good.
            const std::set<std::string> streams = {"0", "1", "2"};
            auto fds = fds_of(started.process->pid());
            for (int i = 0; i < 200 && fds != streams; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                fds = fds_of(started.process->pid());
            }
            EXPECT_EQ(fds, streams) << "tied " << tied << ", piped " << piped;
            ::kill(static_cast<pid_t>(started.process->pid()), SIGKILL);
            started.process->wait();
        }
    }
    for (int fd : {plain_socket, pair[0], pair[1], file}) ::close(fd);
    ::kill(static_cast<pid_t>(held.process->pid()), SIGKILL);
    held.process->wait();
}

// A helper the launcher waits for dies with a launcher that is killed; the game lives on.
TEST(Process, OnlyATiedChildEndsWithAKilledLauncher) {
    for (bool tied : {true, false}) {
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t launcher = ::fork();
        ASSERT_GE(launcher, 0);
        if (launcher == 0) {
            // The stand-in launcher: starts the child, says its pid, then waits to be killed.
            ::close(report[0]);
            ProcessLauncher child;
            child.program = "sleep";
            child.args = {"30"};
            child.ends_with_launcher = tied;
            auto started = child.start();
            const std::uint32_t pid = started.process ? started.process->pid() : 0;
            (void)!::write(report[1], &pid, sizeof pid);
            ::pause();
            ::_exit(0);
        }
        ::close(report[1]);
        std::uint32_t child = 0;
        ASSERT_EQ(::read(report[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
        ::close(report[0]);
        ASSERT_GT(child, 0u);
        const pid_t child_pid = static_cast<pid_t>(child);

        ::kill(launcher, SIGKILL);
        ::waitpid(launcher, nullptr, 0);
        if (tied) {
            // The kernel delivers the tie's signal as the launcher ends; allow a loaded machine a moment.
            for (int i = 0; i < 500 && running(child_pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_FALSE(running(child_pid)) << "a tied child outlived its killed launcher";
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_TRUE(running(child_pid)) << "a detached child died with its launcher";
        }
        ::kill(child_pid, SIGKILL);  // the orphan belongs to init now: only ended here
    }
}

TEST_P(Process, StartFailuresGiveTheSystemsText) {
    auto missing = tie({});
    missing.program = "/nonexistent/quarn-no-such-program";
    auto started = missing.start();
    EXPECT_FALSE(started.process);
    EXPECT_EQ(started.error, "No such file or directory");

    auto not_on_path = tie({});
    not_on_path.program = "quarn-no-such-program";
    started = not_on_path.start();
    EXPECT_FALSE(started.process);
    EXPECT_EQ(started.error, "No such file or directory");

    auto bad_folder = shell("true");
    bad_folder.working_dir = "/nonexistent/quarn-no-such-folder";
    started = bad_folder.start();
    EXPECT_FALSE(started.process);
    EXPECT_EQ(started.error, "No such file or directory");

    test::TempDir dir;
    test::write_file(dir / "not-executable", "#!/bin/sh\n");
    auto denied = tie({});
    denied.program = dir / "not-executable";
    started = denied.start();
    EXPECT_FALSE(started.process);
    EXPECT_EQ(started.error, "Permission denied");
}

TEST_P(Process, TheSearchPathTriesEachFolderAndRemembersARefusal) {
    test::TempDir refusing, missing, runnable;
    test::write_file(refusing / "quarn-tool", "#!/bin/sh\necho refused\n");  // no execute bits
    test::write_file(runnable / "quarn-tool", "#!/bin/sh\necho found\n");
    fs::permissions(runnable / "quarn-tool", fs::perms::owner_all);
    const std::string gone = (missing / "gone").string();
    struct Row {
        const char* why;
        std::string path;
        std::string out;    // of a started tool
        std::string error;  // of a failed start
    } rows[] = {
        {"a refused and a missing candidate before a runnable one",
         refusing.path().string() + ":" + gone + ":" + runnable.path().string(), "found\n", ""},
        {"a refusal before a missing candidate still tells the refusal", refusing.path().string() + ":" + gone, "",
         "Permission denied"},
    };
    for (const auto& row : rows) {
        test::ScopedEnv path("PATH", row.path.c_str());
        auto launcher = tie({});
        launcher.program = "quarn-tool";
        if (row.error.empty()) {
            EXPECT_EQ(run(launcher).out, row.out) << row.why;
        } else {
            auto started = launcher.start();
            EXPECT_FALSE(started.process) << row.why;
            EXPECT_EQ(started.error, row.error) << row.why;
        }
    }
}

}  // namespace
}  // namespace quarn
