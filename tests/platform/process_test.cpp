#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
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

std::set<std::string> open_fds(std::istream& listing) {
    std::set<std::string> fds;
    for (std::string fd; listing >> fd;) fds.insert(fd);
    return fds;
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

TEST(Process, OutputReadEndsAreNotInheritedByOtherChildren) {
    std::stringstream before;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) before << entry.path().filename().string() << ' ';
    auto before_fds = open_fds(before);

    // A first child whose pipes are still open in the launcher.
    auto held = shell("sleep 5").start();
    ASSERT_TRUE(held.process);
    auto listing = run(shell("ls /proc/$$/fd"));
    std::istringstream fds_text(listing.out);
    for (const auto& fd : open_fds(fds_text)) {
        bool expected = fd == "0" || fd == "1" || fd == "2" || before_fds.count(fd) > 0;
        EXPECT_TRUE(expected) << "child inherited descriptor " << fd;
    }
    ::kill(static_cast<pid_t>(held.process->pid()), SIGKILL);
    held.process->wait();
}

TEST(Process, StartFailuresGiveTheSystemsText) {
    ProcessLauncher missing;
    missing.program = "/nonexistent/quarn-no-such-program";
    auto started = missing.start();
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
