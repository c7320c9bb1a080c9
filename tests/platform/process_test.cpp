#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "platform/process.hpp"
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

struct Finished {
    std::string out;
    std::string err;
    WaitOutcome exit;
};

// Reads both pipes on their own threads (one blocked pipe must not stall the other), then waits.
Finished run(const ProcessLauncher& launcher) {
    auto started = launcher.start();
    EXPECT_TRUE(started.process) << started.error;
    Finished result;
    if (!started.process) return result;
    auto out = started.process->take_stdout();
    auto err = started.process->take_stderr();
    std::thread err_reader([&] {
        if (err) result.err = read_to_end(*err);
    });
    if (out) result.out = read_to_end(*out);
    err_reader.join();
    result.exit = started.process->wait();
    return result;
}

TEST(Process, PassesEachArgumentUnchangedWithoutAShell) {
    // printf is found on the search path; none of these may be split, expanded or interpreted.
    ProcessLauncher launcher;
    launcher.program = "printf";
    launcher.args = {"[%s]", "a b", "", "$HOME", "; echo hacked", "'q'\"", "*", "Загрузка"};
    auto done = run(launcher);
    EXPECT_EQ(done.out, "[a b][][$HOME][; echo hacked]['q'\"][*][Загрузка]");
    EXPECT_EQ(done.exit.exit_code, 0);
}

TEST(Process, SeparatesStdoutAndStderrAndReportsTheExitCode) {
    auto done = run(shell("printf 'out1\\nout2'; printf 'err1\\n' >&2; exit 3"));
    EXPECT_EQ(done.out, "out1\nout2");
    EXPECT_EQ(done.err, "err1\n");
    EXPECT_TRUE(done.exit.waited);
    EXPECT_EQ(done.exit.exit_code, 3);
}

TEST(Process, StdinIsTheNullDevice) {
    // With an inherited or piped stdin, cat would block or echo something.
    auto done = run(shell("cat; echo end"));
    EXPECT_EQ(done.out, "end\n");
}

TEST(Process, RunsInTheWorkingFolderWithTheInheritedEnvironment) {
    test::TempDir dir;
    test::ScopedEnv env("QUARN_PROCESS_TEST", "inherited value");
    auto launcher = shell("pwd -P; printf %s \"$QUARN_PROCESS_TEST\"");
    launcher.working_dir = dir.path();
    auto done = run(launcher);
    EXPECT_EQ(done.out, fs::canonical(dir.path()).string() + "\ninherited value");
}

TEST(Process, RelativeProgramIsTakenFromTheLaunchersFolderNotTheWorkingFolder) {
    test::TempDir here, elsewhere;
    test::write_file(here / "tool.sh", "#!/bin/sh\necho from-here\n");
    fs::permissions(here / "tool.sh", fs::perms::owner_all);
    auto previous = fs::current_path();
    fs::current_path(here.path());
    ProcessLauncher launcher;
    launcher.program = "./tool.sh";
    launcher.working_dir = elsewhere.path();
    auto done = run(launcher);
    fs::current_path(previous);
    EXPECT_EQ(done.out, "from-here\n");
}

TEST(Process, RunsInItsOwnSession) {
    // The fifth field after the command name in /proc/<pid>/stat is the session id; a leader's equals its pid.
    auto done = run(shell("echo $$; cut -d ')' -f 2 /proc/$$/stat | cut -d ' ' -f 5"));
    std::istringstream lines(done.out);
    std::string pid, session;
    lines >> pid >> session;
    EXPECT_FALSE(pid.empty());
    EXPECT_EQ(session, pid);
}

TEST(Process, SignalledProcessHasNoExitCode) {
    auto done = run(shell("kill -9 $$"));
    EXPECT_TRUE(done.exit.waited);
    EXPECT_FALSE(done.exit.exit_code.has_value());
}

TEST(Process, PidIsTheChildsAndASecondWaitFails) {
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

TEST(Process, StartFailuresGiveTheSystemsText) {
    ProcessLauncher missing;
    missing.program = "/nonexistent/quarn-no-such-program";
    auto started = missing.start();
    EXPECT_FALSE(started.process);
    EXPECT_EQ(started.error, "No such file or directory");

    ProcessLauncher not_on_path;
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
    ProcessLauncher denied;
    denied.program = dir / "not-executable";
    started = denied.start();
    EXPECT_FALSE(started.process);
    EXPECT_EQ(started.error, "Permission denied");
}

}  // namespace
}  // namespace quarn
