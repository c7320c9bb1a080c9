/*
 * Tests install_natives by serving zipped jars from a loopback server, whose URLs go into
 * QUARN_MOJANG_LIBRARIES and QUARN_FORGE_MAVEN, with APPDATA pointed at a temporary folder. Each
 * test queues jars, calls install_natives with game and Forge library lists, and then checks three
 * things: the progress events recorded by the shell, the files unpacked into
 * cache/natives/<version>, and how often each URL was requested.
 */
#include "launcher/install/natives.hpp"

#include <gtest/gtest.h>

#include "launcher/install/cache_folders.hpp"
#include "lib/zip_extract.hpp"
#include "loopback_server.hpp"
#include "recording_shell.hpp"
#include "temp_dir.hpp"
#include "zip_maker.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

struct LoopbackNatives : ::testing::Test {
    test::LoopbackServer server;
    TempDir data, scratch;
    // Members are built in declaration order, so this must follow `data`, whose path it reads.
    ScopedEnv appdata{"APPDATA", data.path().c_str()};
    // Held by pointer because the server's URLs are only known after start() runs in the
    // constructor body.
    std::unique_ptr<ScopedEnv> mojang, maven;
    std::shared_ptr<test::RecordingShell> shell = std::make_shared<test::RecordingShell>();
    ProgressTrackerPtr tracker = std::make_shared<ProgressTracker>(shell, launch_step_names());
    fs::path natives = data.path() / ".quarn_launcher/cache/natives/1.12.2";
    fs::path libs = data.path() / ".quarn_launcher/cache/libraries";
    ZipExtractor extract = [](const fs::path& jar, const fs::path& folder) { return extract_zip_to(jar, folder); };

    LoopbackNatives() {
        server.start();
        mojang = std::make_unique<ScopedEnv>("QUARN_MOJANG_LIBRARIES", server.url("/mojang").c_str());
        maven = std::make_unique<ScopedEnv>("QUARN_FORGE_MAVEN", server.url("/forge").c_str());
    }

    // Each call rebuilds the same scratch zip, which is safe because its bytes are read at once.
    // Jars are only served under /mojang, never under /forge.
    void serve_jar(const std::string& maven_path, const std::vector<test::ZipEntry>& entries) {
        server.serve("/mojang/" + maven_path, test::read_file(test::make_zip(scratch / "j.zip", entries)));
    }

    // Flattens every shell event into its message and percent, so a whole run can be compared at
    // once.
    std::vector<std::pair<std::string, std::uint32_t>> reports() const {
        std::vector<std::pair<std::string, std::uint32_t>> out;
        for (const auto& e : shell->events()) out.emplace_back(e.json()["message"], e.json()["percent"]);
        return out;
    }
};

TEST_F(LoopbackNatives, FetchesAndUnpacksTheKeptEntries) {
    serve_jar("g/one/1/one-1-natives-linux.jar", {{"liba.so", "one"}, {"shared.so", "from one"}});
    serve_jar("g/two/1/two-1-natives-linux.jar", {{"libb.so", "two"}, {"shared.so", "from two"}});
    // Already cached: no request, unpacked again.
    test::write_file(libs / "g/four/1/four-1-cls.jar",
                     test::read_file(test::make_zip(scratch / "c.zip", {{"libcached.so", "cached"}})));

    // Linux keeps three game entries (one, gone, four). The game's g:one and g:hidden shadow the
    // Forge entries of the same name, so Forge adds only two and number. That makes the total of
    // 5.
    const std::vector<json> game = {
        json::parse(R"({"name":"g:one:1","natives":{"linux":"natives-linux","windows":"natives-windows"}})"),
        json::parse(R"({"name":"g:hidden:1"})"),  // hides Forge's natives entry of the same name
        json::parse(R"({"name":"g:off:1","natives":{"linux":"natives-linux"},"rule":{"action":"disallow"}})"),
        json::parse(R"({"name":"g:gone:1","natives":{"linux":"natives-linux"}})"),  // no candidate serves it
        json::parse(R"({"name":"g:four:1:cls","natives":{"linux":"ignored-fifth-part"}})"),
    };
    const std::vector<json> forge = {
        json::parse(R"({"name":"g:one:1","natives":{"linux":"natives-forge"}})"),  // the game's entry wins
        json::parse(R"({"name":"g:hidden:1","natives":{"linux":"natives-linux"}})"),
        json::parse(R"({"name":"g:two:1","natives":{"linux":"natives-linux"}})"),
        json::parse(R"({"name":"g:number:1","natives":{"linux":7}})"),  // counted, never reported
    };
    install_natives(game, forge, "1.12.2", *tracker, kLinuxGamePlatform, extract);

    using R = std::vector<std::pair<std::string, std::uint32_t>>;
    // The opening report is at 70, and each later percent rises by 5×done/total. Here 1/5 gives
    // 71, and 3/3 gives 75 in the last test. Only 4 of the 5 are reported because the numeric
    // classifier's entry is counted but never reported.
    EXPECT_EQ(reports(), (R{{"Распаковка native библиотек...", 70},
                            {"Нативные библиотеки: 1/5", 71},
                            {"Нативные библиотеки: 2/5", 72},
                            {"Нативные библиотеки: 3/5", 73},
                            {"Нативные библиотеки: 4/5", 74}}));
    // The opening event carries no real fraction yet, so it is marked indeterminate.
    EXPECT_EQ(shell->events()[0].json()["indeterminate"], true);
    EXPECT_EQ(tracker->steps()[6].status, StepStatus::done);
    EXPECT_EQ(test::read_file(natives / "liba.so"), "one");
    EXPECT_EQ(test::read_file(natives / "libb.so"), "two");
    // Both jars hold shared.so, and two is unpacked after one.
    EXPECT_EQ(test::read_file(natives / "shared.so"), "from two");  // the later jar's copy remains
    EXPECT_EQ(test::read_file(natives / "libcached.so"), "cached");
    // The missing jar is tried once on each host before it is given up.
    EXPECT_EQ(server.request_count("/mojang/g/gone/1/gone-1-natives-linux.jar"), 1u);
    EXPECT_EQ(server.request_count("/forge/g/gone/1/gone-1-natives-linux.jar"), 1u);
    // The game's g:hidden has no natives, yet it still hides Forge's entry of that name.
    EXPECT_EQ(server.request_count("/mojang/g/hidden/1/hidden-1-natives-linux.jar"), 0u);
    EXPECT_EQ(server.request_count("/mojang/g/one/1/one-1-natives-forge.jar"), 0u);
    EXPECT_EQ(server.request_count("/mojang/g/off/1/off-1-natives-linux.jar"), 0u);
}

// Nothing matches Linux, so no entry is counted. The step must still report, finish and create the
// folder.
TEST_F(LoopbackNatives, NoKeptEntryStillOpensAndClosesTheStep) {
    install_natives({json::parse(R"({"name":"g:x:1","natives":{"windows":"natives-windows"}})")}, {}, "1.12.2", *tracker,
                    kLinuxGamePlatform, extract);
    using R = std::vector<std::pair<std::string, std::uint32_t>>;
    EXPECT_EQ(reports(), (R{{"Распаковка native библиотек...", 70}}));
    EXPECT_EQ(tracker->steps()[6].status, StepStatus::done);
    EXPECT_TRUE(fs::is_directory(natives));
}

TEST_F(LoopbackNatives, TheWindowsKeyPicksTheWindowsClassifier) {
    serve_jar("g/w/1/w-1-natives-windows.jar", {{"w.dll", "dll"}});
    install_natives({json::parse(R"({"name":"g:w:1","natives":{"linux":"natives-linux","windows":"natives-windows"}})")},
                    {}, "1.12.2", *tracker, kWindowsGamePlatform, extract);
    EXPECT_EQ(test::read_file(natives / "w.dll"), "dll");
    EXPECT_EQ(server.request_count("/mojang/g/w/1/w-1-natives-linux.jar"), 0u);
}

// The bad jar fails to unzip and the evil jar holds a path that climbs out of the folder. Neither
// stops the jars after them.
TEST_F(LoopbackNatives, ABadJarIsDroppedAndTheNextOneFollows) {
    server.serve("/mojang/g/bad/1/bad-1-natives-linux.jar", "not a zip");
    serve_jar("g/evil/1/evil-1-natives-linux.jar", {{"ok-before.so", "kept"}, {"../escape.so", "x"}});
    serve_jar("g/good/1/good-1-natives-linux.jar", {{"good.so", "good"}});
    install_natives({json::parse(R"({"name":"g:bad:1","natives":{"linux":"natives-linux"}})"),
                     json::parse(R"({"name":"g:evil:1","natives":{"linux":"natives-linux"}})"),
                     json::parse(R"({"name":"g:good:1","natives":{"linux":"natives-linux"}})")},
                    {}, "1.12.2", *tracker, kLinuxGamePlatform, extract);
    EXPECT_EQ(test::read_file(natives / "ok-before.so"), "kept");
    // Extracting "../escape.so" as written would land one level up, next to the version folder.
    EXPECT_FALSE(fs::exists(natives.parent_path() / "escape.so"));
    EXPECT_EQ(test::read_file(natives / "good.so"), "good");
    // Dropped jars still count toward progress, so the count reaches 3/3 at 75.
    EXPECT_EQ(reports().back(), (std::pair<std::string, std::uint32_t>{"Нативные библиотеки: 3/3", 75}));
}

}  // namespace
}  // namespace quarn
