/*
 * Tests the path of the game's output. `PipeLineSplitter` turns raw pipe chunks into lines: it
 * strips the LF ending and one CR before it, replaces bad UTF-8, and sends an unfinished last line
 * when `finish` is called. `forward_output_lines` reads a child's stdout through it and sends each
 * line as a `kGameOutputEvent`. `report_game_exit` waits for the child, sends the exit code as a
 * `kGameExitEvent` and sets the exited flag. `LogTail` reads a growing log, and `tail_latest_log`
 * repeats its passes until that flag is set, then makes one last pass.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "launcher/launch/game_output.hpp"
#include "recording_shell.hpp"
#include "temp_dir.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Collects the payloads of output events, each a JSON string, in the order they were sent.
std::vector<std::string> output_lines(const test::RecordingShell& shell) {
    std::vector<std::string> lines;
    for (const auto& e : shell.events(kGameOutputEvent)) lines.push_back(e.json().get<std::string>());
    return lines;
}

TEST(PipeLineSplitter, SplitsLikeTheGameMeantIt) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        Lines lines;
    };
    // Only the single CR before an LF is removed, so "a\r\r\n" keeps one CR, and a final line with
    // no LF keeps its CR too. A CR LF split across two reads is still stripped. Each bad byte
    // becomes U+FFFD (EF BF BD), a lone lead byte before the LF included. A two-byte character
    // split across reads stays whole. No chunks gives no lines at all, not one empty line.
    const Case cases[] = {
        {"CR LF then an empty line", {"abc\r\n\n"}, {"abc", ""}},
        {"only one CR goes with the LF", {"a\r\r\n"}, {"a\r"}},
        {"a line cut across reads", {"ab", "c\nd", "e\n"}, {"abc", "de"}},
        {"a last line without LF is sent at the end, CR kept", {"x\ny\r"}, {"x", "y\r"}},
        {"CR LF split across reads", {"a\r", "\nb\n"}, {"a", "b"}},
        {"bad bytes are replaced and later lines still come", {"a\xff" "b\n", "\xc3\n", "next\n"},
         {"a\xef\xbf\xbd" "b", "\xef\xbf\xbd", "next"}},
        {"a UTF-8 character cut across reads stays whole", {"\xd0", "\x96\n"}, {"\xd0\x96"}},
        {"nothing at all", {}, {}},
    };
    for (const auto& c : cases) {
        // A new splitter for each case, since a splitter carries partial bytes from one feed call
        // to the next.
        PipeLineSplitter splitter;
        Lines got;
        auto sink = [&got](const std::string& line) { got.push_back(line); };
        for (const auto& chunk : c.chunks) splitter.feed(chunk, sink);
        splitter.finish(sink);
        EXPECT_EQ(got, c.lines) << c.name;
    }
}

// Runs the script through /bin/sh -c, so these tests need a POSIX shell.
ProcessLauncher shell_script(const std::string& script) {
    ProcessLauncher launcher;
    launcher.program = "/bin/sh";
    launcher.args = {"-c", script};
    return launcher;
}

TEST(GameOutput, ForwardsPipeLinesInOrderAndReportsTheExit) {
    auto app = std::make_shared<test::RecordingShell>();
    // Enough lines to cross the 8 KiB buffer several times, with one unfinished last line.
    auto started = shell_script("i=0; while [ $i -lt 2000 ]; do echo \"line $i\"; i=$((i+1)); done; printf 'tail'; exit 7")
                       .start();
    ASSERT_TRUE(started.process) << started.error;
    // `forward_output_lines` reads on this thread until the pipe closes, and only then is the exit
    // reported. That is why every line arrives before the exit event.
    auto out = started.process->take_stdout();
    forward_output_lines(app, *out);
    std::atomic<bool> exited{false};
    report_game_exit(app, *started.process, exited);

    auto lines = output_lines(*app);
    // The 2000 echoed lines, plus "tail", which has no LF and is sent at the end of the stream.
    ASSERT_EQ(lines.size(), 2001u);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(lines[i], "line " + std::to_string(i));
    EXPECT_EQ(lines.back(), "tail");
    EXPECT_TRUE(exited.load());
    auto exits = app->events(kGameExitEvent);
    ASSERT_EQ(exits.size(), 1u);
    // The exit code is sent as decimal text.
    EXPECT_EQ(exits[0].payload, "7");
}

TEST(GameOutput, ExitCodeForThePage) {
    auto app = std::make_shared<test::RecordingShell>();
    // The shell kills itself by signal, so it has no ordinary exit code to report.
    auto killed = shell_script("kill -9 $$").start();
    ASSERT_TRUE(killed.process);
    std::atomic<bool> exited{false};
    report_game_exit(app, *killed.process, exited);
    // A second wait fails: that is -1 too, and the flag is still set.
    std::atomic<bool> exited_again{false};
    report_game_exit(app, *killed.process, exited_again);
    EXPECT_TRUE(exited_again.load());

    auto exits = app->events(kGameExitEvent);
    ASSERT_EQ(exits.size(), 2u);
    EXPECT_EQ(exits[0].payload, "-1");
    EXPECT_EQ(exits[1].payload, "-1");

    // A code with the high bit set is negative once cast to int. `exit_code_for_page` passes it on
    // as that signed value, -1073741819, not as -1.
    WaitOutcome high_bit{true, static_cast<int>(0xC0000005u), ""};
    EXPECT_EQ(exit_code_for_page(high_bit), -1073741819);
}

TEST(GameOutput, AFailingDeliveryDoesNotStopTheReader) {
    auto app = std::make_shared<test::RecordingShell>();
    // Every delivery to the shell fails. Reading still runs to the end of the stream, and the exit
    // is still reported and flagged.
    app->fail_deliveries(true);
    auto started = shell_script("echo a; echo b").start();
    ASSERT_TRUE(started.process);
    auto out = started.process->take_stdout();
    forward_output_lines(app, *out);  // must not throw
    std::atomic<bool> exited{false};
    report_game_exit(app, *started.process, exited);
    EXPECT_TRUE(exited.load());
}

// ---- the log tailer ----

struct TailFixture {
    test::TempDir dir;
    // A fresh temporary folder for each fixture, so no log is carried over from another test.
    fs::path log = dir / "latest.log";
    Lines got;
    // The sink captures `this`, so a `TailFixture` must not be copied or moved; a copy would still
    // push into the original's `got`.
    LineSink sink = [this](const std::string& line) { got.push_back(line); };
};

// Binary append mode, so CRs and bad bytes reach the file exactly as given.
void append(const fs::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::app);
    file << bytes;
}

TEST(LogTail, SendsEachCompleteLineOnceAndHoldsAnUnfinishedOne) {
    TailFixture f;
    // The launch time is an hour back, so any file created during the test counts as this run's.
    LogTail tail(f.log, fs::file_time_type::clock::now() - std::chrono::hours(1));
    tail.pass(f.sink);  // no file yet: nothing, and tried again later
    EXPECT_TRUE(f.got.empty());

    append(f.log, "first\nsec");
    // "sec" has no LF yet and is held back.
    tail.pass(f.sink);
    EXPECT_EQ(f.got, Lines{"first"});
    tail.pass(f.sink);
    EXPECT_EQ(f.got, Lines{"first"}) << "no new bytes, nothing sent twice";

    // Unlike the pipe splitter, the tail removes every trailing CR, so "second\r\r" is sent as
    // "second". The empty lines "\r\n" and "\n" produce nothing.
    append(f.log, "ond\r\r\n\r\n\n" "bad\xff\n");
    tail.pass(f.sink);
    EXPECT_EQ(f.got, (Lines{"first", "second", "bad\xef\xbf\xbd"}));
}

TEST(LogTail, SkipsALogFromAnEarlierRunAndRereadsAReplacedFile) {
    TailFixture f;
    append(f.log, "old run line 1\nold run line 2\n");
    auto launch = fs::file_time_type::clock::now();
    // The old log's time is set five minutes before the launch. Its existing lines are skipped,
    // and later passes send only bytes appended after them.
    fs::last_write_time(f.log, launch - std::chrono::minutes(5));
    LogTail tail(f.log, launch);

    tail.pass(f.sink);
    EXPECT_TRUE(f.got.empty());
    append(f.log, "new line\n");
    tail.pass(f.sink);
    EXPECT_EQ(f.got, Lines{"new line"});

    // The game starts a new, shorter file: read from its first byte.
    test::write_file(f.log, "fresh\n");
    // The file is now shorter than what was already read, so it is read again from byte 0.
    tail.pass(f.sink);
    EXPECT_EQ(f.got, (Lines{"new line", "fresh"}));
}

TEST(LogTail, AFileWrittenSinceTheLaunchIsReadFromItsStart) {
    TailFixture f;
    // The launch is two seconds back and the file is written after it, so the whole file is sent
    // from its first byte.
    auto launch = fs::file_time_type::clock::now() - std::chrono::seconds(2);
    append(f.log, "early line\n");
    LogTail tail(f.log, launch);
    tail.pass(f.sink);
    EXPECT_EQ(f.got, Lines{"early line"});
}

// File times may hold whole seconds only: a log written in the launch's own second, a moment "before" the
// launch as such a clock tells it, is this run's log.
TEST(LogTail, ALogOfTheLaunchsOwnSecondIsReadAndAnOlderOneSkipped) {
    const auto second = std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now());
    // The launch falls at S + 0.9 s. A stamp of S + 0.3 s is earlier than the launch yet in the
    // same second, so it is read. S − 1 ms belongs to the second before and is skipped.
    const auto launch = second + std::chrono::milliseconds(900);
    struct Row {
        const char* why;
        fs::file_time_type written;
        Lines sent;
    };
    const Row rows[] = {
        {"stamped with the launch's whole second", second, Lines{"this run"}},
        {"a moment before the launch, same second", second + std::chrono::milliseconds(300), Lines{"this run"}},
        {"the second before the launch", second - std::chrono::milliseconds(1), Lines{}},
    };
    for (const auto& row : rows) {
        TailFixture f;
        append(f.log, "this run\n");
        fs::last_write_time(f.log, row.written);
        LogTail tail(f.log, launch);
        tail.pass(f.sink);
        EXPECT_EQ(f.got, row.sent) << row.why;
    }
}

TEST(LogTail, TailerMakesALastPassAfterTheExit) {
    TailFixture f;
    auto app = std::make_shared<test::RecordingShell>();
    std::atomic<bool> exited{false};
    // File times come from a coarser clock than now(): a launch a moment ago keeps the test off that edge.
    auto launch = fs::file_time_type::clock::now() - std::chrono::seconds(1);
    // The tailer runs on its own thread until it sees `exited` set.
    std::thread tailer([&] { tail_latest_log(app, exited, f.log, launch); });
    append(f.log, "while running\n");
    // A pass every 300 ms picks it up while the game runs.
    for (int i = 0; i < 250 && output_lines(*app).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(output_lines(*app), Lines{"while running"});
    // Written just before the exit is seen: only the last pass can send it.
    append(f.log, "at exit\nunfinished");
    auto flagged_at = std::chrono::steady_clock::now();
    exited.store(true);
    tailer.join();
    // It waits 400 ms after seeing the flag, makes its last pass and ends.
    auto ended_after = std::chrono::steady_clock::now() - flagged_at;
    // Bounded on both sides: at least the 400 ms wait after the flag, and well under 3 s.
    EXPECT_GE(ended_after, std::chrono::milliseconds(400));
    EXPECT_LT(ended_after, std::chrono::seconds(3));
    EXPECT_EQ(output_lines(*app), (Lines{"while running", "at exit"}));
}

}  // namespace
}  // namespace quarn
