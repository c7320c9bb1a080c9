/*
 * Runs the helper quarn_windows_child.exe through ProcessLauncher to check the Windows process
 * layer: how it builds command lines, keeps stdout and stderr apart, reports 32-bit exit codes,
 * and sets up stdin, the console window, the working folder and the environment. It also checks
 * that children started at the same time do not share pipe ends, that only tied children join the
 * launcher's job, and that start failures carry the system's text. child() fills a launcher whose
 * first argument names what the child is asked to do. run and probe then start it and collect its
 * output. Tests that start sleepers terminate and wait for them before they finish.
 */
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <sstream>
#include <thread>

#include "platform/environment.hpp"
#include "platform/sha1.hpp"
#include "process_run.hpp"
#include "windows_test_support.hpp"

namespace quarn {
namespace {

// The helper is looked up in the folder of the running test executable.
std::filesystem::path child_program() { return *executable_folder() / "quarn_windows_child.exe"; }

// Only program and args are set; every other field keeps its default, and the tests below change
// them one at a time.
ProcessLauncher child(std::vector<std::string> args) {
    ProcessLauncher launcher;
    launcher.program = child_program();
    launcher.args = std::move(args);
    return launcher;
}

using test::run;

// Each argument must reach the child's C runtime as exactly one argument, unchanged.
TEST(ProcessWindows, ArgumentsSurviveTheCommandLine) {
    // The list covers what command-line quoting gets wrong: empty strings, spaces, tabs, embedded
    // quotes, backslash runs before a quote or at the end, shell metacharacters, percent signs and
    // non-ASCII UTF-8.
    const std::vector<std::string> args = {
        "plain", "", "two words", "tab\there", "quote\"inside", "\"", "trailing backslash\\", "C:\\Program Files\\",
        "back\\\\\"slashes", "\\\\server\\share", "%PATH%", "a&b|c<d>e^f", "-javaagent:C:/x/Tolm.jar=https://a/b",
        "\xD0\x97\xD0\xB0\xD0\xB3\xD1\x80\xD1\x83\xD0\xB7\xD0\xBA\xD0\xB0", "\xF0\x9F\x98\x80",
    };
    std::vector<std::string> argv = {"args"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto done = run(child(argv));
    std::string expected;
    // The mode word args is not echoed back; each real argument comes back as hex_text on its own
    // line, so any added, dropped or altered byte shows up.
    for (const auto& a : args) expected += hex_text(a) + "\n";
    EXPECT_EQ(done.out, expected);
    EXPECT_EQ(done.exit.exit_code, 0);
}

TEST(ProcessWindows, SeparatesTheStreamsAndReportsTheExitCode) {
    // The expected output shows a full line followed by an unterminated piece on each stream; the
    // partial tails prove that output without a final newline is still delivered.
    auto done = run(child({"streams", "3"}));
    EXPECT_EQ(done.out, "out1\nout-partial");
    EXPECT_EQ(done.err, "err1\nerr-partial");
    EXPECT_TRUE(done.exit.waited);
    EXPECT_EQ(done.exit.exit_code, 3);

    // More than a pipe's buffer on both streams: neither read may stall the child.
    done = run(child({"big", "1048576"}));
    EXPECT_EQ(done.out.size(), 1048576u);
    EXPECT_EQ(done.err.size(), 1048576u);
    EXPECT_EQ(done.exit.exit_code, 0);
}

TEST(ProcessWindows, ExitCodesKeepAllThirtyTwoBits) {
    struct Row {
        const char* hex_code;
        int expected;
    } rows[] = {{"0", 0}, {"659", 1625}, {"7fffffff", 0x7fffffff}, {"c0000409", static_cast<int>(0xC0000409u)}};
    for (const auto& row : rows) {
        auto done = run(child({"exit", row.hex_code}));
        EXPECT_EQ(done.exit.exit_code, row.expected) << row.hex_code;
    }
}

// Keeps each stdout line of the form key=value, split at the first '=', as a field. On a start
// failure it records a test failure and returns an empty map, so later checks fail on missing keys
// instead of crashing.
std::map<std::string, std::string> probe(const ProcessLauncher& launcher, std::uint32_t* pid = nullptr) {
    auto started = launcher.start();
    std::map<std::string, std::string> fields;
    if (!started.process) {
        ADD_FAILURE() << started.error;
        return fields;
    }
    if (pid) *pid = started.process->pid();
    auto out = started.process->take_stdout();
    std::istringstream lines(read_to_end(*out));
    for (std::string line; std::getline(lines, line);) {
        auto eq = line.find('=');
        if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    // stdout is read to its end before wait, so the child never blocks on a full pipe.
    started.process->wait();
    return fields;
}

TEST(ProcessWindows, NullStdinNoConsoleWindowWorkingFolderAndEnvironment) {
    test::TempFolder folder;
    test::ScopedEnvW env(L"QUARN_PROCESS_TEST", L"inherited \u0437\u043d\u0430\u0447\u0435\u043d\u0438\u0435");
    auto launcher = child({"probe"});
    launcher.working_dir = folder.path();
    std::uint32_t pid = 0;
    auto fields = probe(launcher, &pid);
    EXPECT_EQ(fields["stdin"], "end") << "stdin is the null device";
    EXPECT_EQ(fields["window"], "none") << "started with CREATE_NO_WINDOW";
    EXPECT_EQ(std::filesystem::path(fields["cwd"]), folder.path());
    // The variable was set as wide text and must arrive as the UTF-8 bytes of the same characters.
    EXPECT_EQ(fields["env"], "inherited \xD0\xB7\xD0\xBD\xD0\xB0\xD1\x87\xD0\xB5\xD0\xBD\xD0\xB8\xD0\xB5");
    EXPECT_NE(pid, 0u);
    // The pid the launcher reports must match the one the child reports for itself.
    EXPECT_EQ(fields["pid"], std::to_string(pid));
}

TEST(ProcessWindows, InheritedOutputIsNotPiped) {
    auto launcher = child({"exit", "0"});
    launcher.stdout_mode = OutputMode::inherit;
    launcher.stderr_mode = OutputMode::inherit;
    launcher.stdin_mode = StdinMode::inherit;
    auto started = launcher.start();
    ASSERT_TRUE(started.process) << started.error;
    // With every stream inherited no pipe is made, so neither take call returns a reader.
    EXPECT_FALSE(started.process->take_stdout());
    EXPECT_FALSE(started.process->take_stderr());
    EXPECT_EQ(started.process->wait().exit_code, 0);
    // Once the first wait has collected the exit, a second wait gives waited false and an error
    // text, not the code again.
    auto again = started.process->wait();
    EXPECT_FALSE(again.waited) << "a second wait fails";
    EXPECT_FALSE(again.error.empty());
}

TEST(ProcessWindows, ChildrenStartedAtOnceDoNotHoldEachOthersPipes) {
    // Children start from several tasks at once (the game, an installer). One that inherited another's
    // pipe end would keep that pipe open, and its reader would wait for the wrong child to end.
    std::atomic<bool> stop{false};
    // Only the starter thread fills sleepers, and it is read only after join, so it needs no lock.
    std::vector<std::unique_ptr<ChildProcess>> sleepers;
    std::thread starter([&] {
        while (!stop) {
            auto started = child({"sleep", "10000"}).start();
            if (started.process) sleepers.push_back(std::move(started.process));
        }
    });
    for (int i = 0; i < 4; ++i) {
        auto started_at = GetTickCount64();
        auto done = run(child({"streams", "0"}));
        EXPECT_EQ(done.out, "out1\nout-partial");
        // A run that takes 7000 ms or more counts as waiting on another child's end.
        EXPECT_LT(GetTickCount64() - started_at, 7000u) << "the output ended only with another child";
    }
    stop = true;
    starter.join();
    // Each sleeper is ended by pid and then waited, so none outlives the test.
    for (auto& sleeper : sleepers) {
        HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, sleeper->pid());
        TerminateProcess(h, 0);
        CloseHandle(h);
        sleeper->wait();
    }
}

// The Forge installer sits in the launcher's kill-on-close job, so it ends with a killed launcher; the game does
// not, so it outlives the launcher as it should.
TEST(ProcessWindows, OnlyATiedChildIsInTheLaunchersJob) {
    // Both cases start the same sleeper and differ only in ends_with_launcher. IsProcessInJob with
    // a null job asks whether the process is in any job at all.
    for (bool tied : {true, false}) {
        auto sleeper = child({"sleep", "10000"});
        sleeper.ends_with_launcher = tied;
        auto started = sleeper.start();
        ASSERT_TRUE(started.process) << started.error;
        HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, started.process->pid());
        ASSERT_NE(h, nullptr);
        BOOL in_job = FALSE;
        ASSERT_TRUE(IsProcessInJob(h, nullptr, &in_job)) << GetLastError();
        EXPECT_EQ(in_job != FALSE, tied) << (tied ? "tied" : "detached");
        TerminateProcess(h, 0);
        CloseHandle(h);
        // The sleeper is terminated and waited before the next case starts, so the two never
        // overlap.
        started.process->wait();
    }
}

// A missing program and a missing working folder must each fail at start, giving no process and a
// non-empty error text.
TEST(ProcessWindows, StartFailuresGiveTheSystemsText) {
    test::TempFolder folder;
    ProcessLauncher missing;
    missing.program = folder.path() / "no-such-program.exe";
    auto started = missing.start();
    EXPECT_FALSE(started.process);
    EXPECT_FALSE(started.error.empty());

    auto bad_folder = child({"exit", "0"});
    bad_folder.working_dir = folder.path() / "no-such-folder";
    started = bad_folder.start();
    EXPECT_FALSE(started.process);
    EXPECT_FALSE(started.error.empty());
}

}  // namespace
}  // namespace quarn
