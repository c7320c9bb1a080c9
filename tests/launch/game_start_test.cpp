/*
 * Tests the start of a game. `java_arguments` puts the heap flags, a fixed jline flag and a
 * -javaagent for the agent jar with its address before the install's JVM items, main class and
 * game items. `prepare_game_folder` writes the launcher key marker into the game folder.
 * `start_game` runs Java there, announces the pid first, and turns stdout, stderr, the log tail
 * and the exit into shell events. Those events arrive from other threads, so the checks poll with
 * a bounded wait.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "java_fixtures.hpp"
#include "launcher/launch/game_output.hpp"
#include "launcher/launch/game_start.hpp"
#include "lib/launcher_key.hpp"
#include "recording_shell.hpp"
#include "temp_dir.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Payloads of output events in the order they were sent.
Lines output_lines(const test::RecordingShell& shell) {
    Lines lines;
    for (const auto& e : shell.events(kGameOutputEvent)) lines.push_back(e.json().get<std::string>());
    return lines;
}

bool contains(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Waits (bounded) until the condition holds.
template <typename Condition>
bool eventually(Condition condition, std::chrono::seconds limit = std::chrono::seconds(30)) {
    // Checks every 20 ms until the deadline, then once more, so a condition that turns true right
    // at the deadline still counts.
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

TEST(JavaArguments, FixedItemsThenThePipelinesPiecesInOrder) {
    LaunchParams params;
    params.min_memory = 0;  // an explicit 0 goes to Java as it is
    // Not present in the expected arguments: `java_arguments` does not pass `launch_args` on.
    params.launch_args = "-Dnever=used";
    GameCommand install{"cpw.Main", {"-DlegacyClassPath.file=/d/cp.txt", "-Dx=1"}, {"--username", "Steve"}, "/g"};
    // A maximum left unset gives -Xmx4096M. The install's JVM items come after the agent, then the
    // main class, then the game items.
    EXPECT_EQ(java_arguments(params, "/d/tolm/Tolm.jar", "https://auth.test/authlib-injector", install),
              (Lines{"-Xms0M", "-Xmx4096M", "-Dterminal.jline=false",
                     "-javaagent:/d/tolm/Tolm.jar=https://auth.test/authlib-injector",
                     "-DlegacyClassPath.file=/d/cp.txt", "-Dx=1", "cpw.Main", "--username", "Steve"}));

    params.min_memory = std::nullopt;
    // With the minimum unset, -Xms1024M is used even though it exceeds the 512 M maximum; neither
    // value is adjusted to fit the other.
    params.max_memory = 512;  // below the default minimum: unchanged
    EXPECT_EQ(java_arguments(params, "a.jar", "r", GameCommand{"M", {}, {}, "/g"}),
              (Lines{"-Xms1024M", "-Xmx512M", "-Dterminal.jline=false", "-javaagent:a.jar=r", "M"}));
}

TEST(GameStart, RunsTheGameWithAgentAndMarkerAndReportsWhatItDoes) {
    test::TempDir dir;
    auto game_dir = dir / "instance with space" / "minecraft";
    test::ScopedEnv exit_code("FAKE_GAME_EXIT", "3");  // the game inherits the launcher's environment
    auto app = std::make_shared<test::RecordingShell>();

    LaunchParams params;
    params.min_memory = 32;
    params.max_memory = 256;
    const std::string token = "secret-token-123";
    GameCommand install{"FakeGame", {"-cp", test::fake_game_jar().string()},
                          {"--username", "Steve", "--accessToken", token, "--uuid", "0f0e"}, game_dir};
    auto args = java_arguments(params, test::fake_agent_jar().string(), "https://auth.test/authlib-injector", install);

    prepare_game_folder(game_dir);
    EXPECT_EQ(test::read_file(game_dir / "launcher.key"), launcher_key_marker());
    // The marker is 21 characters, and the game reads it back from the file at startup.
    ASSERT_EQ(launcher_key_marker().size(), 21u);

    // Returns the pid, or an error whose text is shown on failure.
    auto pid = start_game(app, test::jdk_java().string(), args, game_dir);
    ASSERT_TRUE(pid.has_value()) << pid.error().text;
    EXPECT_GT(*pid, 0u);
    auto all = app->events();
    ASSERT_FALSE(all.empty());
    // The started event comes before any output and carries the pid as text.
    EXPECT_EQ(all.front().name, kGameStartedEvent) << "announced before any output";
    EXPECT_EQ(all.front().payload, std::to_string(*pid));

    ASSERT_TRUE(eventually([&] { return !app->events(kGameExitEvent).empty(); }));
    EXPECT_EQ(app->events(kGameExitEvent).front().payload, "3");
    // The log's last line is written just before the exit; the tailer's last pass comes 400 ms after it.
    ASSERT_TRUE(eventually([&] { return contains(output_lines(*app), "LOG second"); }, std::chrono::seconds(5)));

    auto lines = output_lines(*app);
    // The fake game prints its arguments with the access token shown only as its length (16 for
    // "secret-token-123"), plus the JVM flags it saw, the agent address, the key file, its working
    // folder and tricky line endings.
    const Lines from_stdout = {
        "ARGS --username Steve --accessToken <token of 16> --uuid 0f0e",
        "JVM -Xms32M -Xmx256M -Dterminal.jline=false -javaagent:" + test::fake_agent_jar().string() +
            "=https://auth.test/authlib-injector",
        "AGENT https://auth.test/authlib-injector",
        "KEY " + launcher_key_marker(),
        "CWD " + game_dir.string(),
        "partial",
        "ab",
        "",
        "bad \xef\xbf\xbd byte",
        "after bad",
        "last line without end",
    };
    // stderr and log lines interleave with stdout, so only stdout's lines are picked out and their
    // order compared.
    Lines seen;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(seen),
                 [&](const std::string& l) { return contains(from_stdout, l); });
    EXPECT_EQ(seen, from_stdout) << "every stdout line once, in order";
    EXPECT_TRUE(contains(lines, "ERR to stderr"));
    EXPECT_TRUE(contains(lines, "LOG first"));
    // The tailer's last pass must not send "LOG second" a second time.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "LOG second"), 1);

    // No event payload may contain the access token.
    for (const auto& e : app->events()) EXPECT_EQ(e.payload.find(token), std::string::npos) << e.payload;
}

TEST(GameStart, AProgramThatCannotStartFailsWithTheSystemsText) {
    test::TempDir dir;
    auto app = std::make_shared<test::RecordingShell>();
    // The Java path does not exist. The error joins a fixed prefix with the system's message, and
    // a failed start sends no events.
    auto pid = start_game(app, (dir / "no-java").string(), {"-version"}, dir.path());
    ASSERT_FALSE(pid.has_value());
    EXPECT_EQ(pid.error().text, "Failed to start Java: No such file or directory");
    EXPECT_TRUE(app->events().empty());
}

}  // namespace
}  // namespace quarn
