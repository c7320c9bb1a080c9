#include "launcher/install/libraries.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "launcher/install/transfer_window.hpp"
#include "platform/sha1.hpp"
#include "loopback_server.hpp"
#include "recording_shell.hpp"
#include "temp_dir.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

// Mojang's library host at /mojang, the Forge maven at /forge, an entry's own repository at /own.
struct LoopbackLibraries : ::testing::Test {
    test::LoopbackServer server;
    TempDir data;
    ScopedEnv appdata{"APPDATA", data.path().c_str()};
    std::unique_ptr<ScopedEnv> mojang, maven;
    std::shared_ptr<test::RecordingShell> shell = std::make_shared<test::RecordingShell>();
    ProgressTrackerPtr tracker = std::make_shared<ProgressTracker>(shell, launch_step_names());
    fs::path libs = data.path() / ".quarn_launcher/cache/libraries";

    LoopbackLibraries() {
        server.start();
        mojang = std::make_unique<ScopedEnv>("QUARN_MOJANG_LIBRARIES", server.url("/mojang").c_str());
        maven = std::make_unique<ScopedEnv>("QUARN_FORGE_MAVEN", server.url("/forge").c_str());
    }

    // An entry g:a<i>:1 served by Mojang's host.
    json served(int i, const std::string& where = "/mojang") {
        const std::string path = fmt::format("g/a{}/1/a{}-1.jar", i, i);
        server.serve(where + "/" + path, "jar " + std::to_string(i));
        return json{{"name", fmt::format("g:a{}:1", i)}};
    }

    std::vector<std::pair<std::string, std::uint32_t>> reports() const {
        std::vector<std::pair<std::string, std::uint32_t>> out;
        for (const auto& e : shell->events()) out.emplace_back(e.json()["message"], e.json()["percent"]);
        return out;
    }
};

TEST_F(LoopbackLibraries, ReportsEveryFifthAndTheLast) {
    std::vector<json> list;
    for (int i = 1; i <= 12; ++i) list.push_back(served(i));
    auto paths = download_libraries(list, kStepGameLibraries, *tracker);
    ASSERT_TRUE(paths) << paths.error().text;
    ASSERT_EQ(paths->size(), 12u);
    EXPECT_EQ((*paths)[11], libs / "g/a12/1/a12-1.jar");
    EXPECT_EQ(test::read_file((*paths)[11]), "jar 12");
    using R = std::vector<std::pair<std::string, std::uint32_t>>;
    EXPECT_EQ(reports(), (R{{"Библиотеки: 5/12", 25}, {"Библиотеки: 10/12", 32}, {"Библиотеки: 12/12", 35}}));
    EXPECT_EQ(shell->events()[0].json()["steps"][3]["percent"], 41);
    EXPECT_EQ(tracker->steps()[3].status, StepStatus::done);
}

TEST_F(LoopbackLibraries, DisallowedEntriesCountButGetNoPath) {
    auto disallowed = served(2);
    disallowed["rule"] = {{"action", "disallow"}};
    auto paths = download_libraries({served(1), disallowed, served(3)}, kStepForgeLibraries, *tracker);
    ASSERT_TRUE(paths);
    EXPECT_EQ(paths->size(), 2u);
    using R = std::vector<std::pair<std::string, std::uint32_t>>;
    EXPECT_EQ(reports(), (R{{"Библиотеки: 3/3", 70}}));
    EXPECT_EQ(server.request_count("/mojang/g/a2/1/a2-1.jar"), 0u);

    // A disallowed last entry: no closing report, the step still ends done.
    shell = std::make_shared<test::RecordingShell>();
    tracker = std::make_shared<ProgressTracker>(shell, launch_step_names());
    ASSERT_TRUE(download_libraries({served(1), disallowed}, kStepForgeLibraries, *tracker));
    EXPECT_TRUE(shell->events().empty());
    EXPECT_EQ(tracker->steps()[5].status, StepStatus::done);

    // An empty list: active then done, nothing emitted.
    auto none = download_libraries({}, kStepGameLibraries, *tracker);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_EQ(tracker->steps()[3].percent, 100u);
}

TEST_F(LoopbackLibraries, CandidatesInOrderAndDuplicatesListedTwice) {
    auto own = served(1, "/own");
    own["url"] = server.url("/own///");
    auto forge_only = served(2, "/forge");
    auto paths = download_libraries({own, forge_only, forge_only}, kStepGameLibraries, *tracker);
    ASSERT_TRUE(paths) << paths.error().text;
    EXPECT_EQ(paths->size(), 3u);
    EXPECT_EQ((*paths)[1], (*paths)[2]);
    EXPECT_EQ(server.request_count("/mojang/g/a1/1/a1-1.jar"), 0u);  // the entry's own repository answered
    EXPECT_EQ(server.request_count("/mojang/g/a2/1/a2-1.jar"), 1u);  // tried before the Forge maven
    EXPECT_EQ(server.request_count("/forge/g/a2/1/a2-1.jar"), 1u);   // once: the duplicate found the file
}

TEST_F(LoopbackLibraries, ExistingFilesAreTrustedUnlessTheirSizeIsWrong) {
    auto plain = served(1);
    test::write_file(libs / "g/a1/1/a1-1.jar", "");  // no size in the document: used as it is
    auto sized = served(2);
    sized["downloads"] = {{"artifact", {{"path", "g/a2/1/a2-1.jar"}, {"sha1", sha1_hex("jar 2")}, {"size", 5}}}};
    test::write_file(libs / "g/a2/1/a2-1.jar", "corrupt!");
    ASSERT_TRUE(download_libraries({plain, sized}, kStepGameLibraries, *tracker));
    EXPECT_EQ(test::read_file(libs / "g/a1/1/a1-1.jar"), "");
    EXPECT_EQ(test::read_file(libs / "g/a2/1/a2-1.jar"), "jar 2");
    EXPECT_EQ(server.request_count("/mojang/g/a1/1/a1-1.jar"), 0u);
}

TEST_F(LoopbackLibraries, FailuresNameTheEntryAndKeepEarlierFiles) {
    struct Row {
        const char* why;
        json entry;
        std::size_t requests;  // made for the failing entry
    };
    const Row rows[] = {
        {"every candidate answers 404", json{{"name", "g:gone:1"}}, 2},
        {"a group that starts with a dot", json{{"name", ".g:art:1.0"}}, 0},
        {"a version that climbs", json{{"name", "g:art:..\\.."}}, 0},
        {"fewer than three parts", json{{"name", "g.h:art"}}, 0},
        {"no name at all", json{{"url", "x"}}, 0},
    };
    auto first = served(1);
    test::write_file(libs / "g/a1/1/a1-1.jar", "fetched by an earlier launch");
    // Each row has a later entry of its own: a request of an earlier row's later entry that the server logs only
    // after that row has answered must not count in this one.
    constexpr int kFirstLater = 10;
    auto later_path = [](int index) { return fmt::format("/mojang/g/a{}/1/a{}-1.jar", index, index); };
    std::set<std::string> later_paths;
    for (int i = 0; i < static_cast<int>(std::size(rows)); ++i) later_paths.insert(later_path(kFirstLater + i));
    int index = kFirstLater - 1;
    for (const auto& row : rows) {
        shell = std::make_shared<test::RecordingShell>();
        tracker = std::make_shared<ProgressTracker>(shell, launch_step_names());
        const std::string later = later_path(++index);
        const fs::path later_file = libs / fmt::format("g/a{}/1/a{}-1.jar", index, index);
        const std::size_t before = server.requests().size();
        auto r = download_libraries({first, row.entry, served(index)}, kStepGameLibraries, *tracker);
        ASSERT_FALSE(r) << row.why;
        EXPECT_EQ(r.error().text, "Library not found: " + library_name(row.entry)) << row.why;
        // The later entry's jar may be fetched alongside a failing download, never after an entry without a path.
        const auto logged = server.requests();
        const auto for_failing = std::count_if(logged.begin() + static_cast<std::ptrdiff_t>(before), logged.end(),
                                               [&](const auto& q) { return !later_paths.contains(q.path); });
        EXPECT_EQ(static_cast<std::size_t>(for_failing), row.requests) << row.why;
        EXPECT_EQ(tracker->steps()[3].status, StepStatus::active) << row.why;
        EXPECT_TRUE(shell->events().empty()) << row.why;
        EXPECT_TRUE(fs::exists(libs / "g/a1/1/a1-1.jar")) << row.why;
        if (row.requests == 0) {
            EXPECT_EQ(server.request_count(later), 0u) << row.why;
            EXPECT_FALSE(fs::exists(later_file)) << row.why;
        }
    }
    EXPECT_FALSE(fs::exists(data.path() / ".quarn_launcher/cache/art"));
}

// Answers held back by the host until a delay has passed or the test is over, whichever comes first, so no
// server thread outlives its test.
struct Holds {
    std::mutex mutex;
    std::condition_variable changed;
    bool over = false;

    void wait(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, limit, [&] { return over; });
    }
    void end() {
        std::lock_guard lock(mutex);
        over = true;
        changed.notify_all();
    }
};

// Mojang's host as a failing or silent peer: g:late<i>:1 answers 404 after the delay its name carries in
// milliseconds (late<i>x<ms>), g:held<i>:1 sends half its jar and then nothing. The Forge maven has neither.
struct SlowLibraries : LoopbackLibraries {
    std::shared_ptr<Holds> holds = std::make_shared<Holds>();  // the server's threads may outlive this scope
    struct EndHolds {
        std::shared_ptr<Holds> holds;
        ~EndHolds() { holds->end(); }
    } end_holds{holds};  // before the server stops: a held answer ends at once with the test

    SlowLibraries() {
        server.get("/mojang/g/late[0-9]+x([0-9]+)/.*", [holds = holds](const httplib::Request& req, httplib::Response& res) {
            holds->wait(std::chrono::milliseconds(std::stoi(req.matches[1])));
            res.status = 404;
        });
        server.get("/mojang/g/held[0-9]+/.*", [holds = holds](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(1000, "application/octet-stream",
                                     [holds](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         if (offset == 0) return sink.write(std::string(500, 'h').data(), 500);
                                         holds->wait(std::chrono::seconds(30));
                                         return false;
                                     });
        });
    }
    static json late(int i, int ms) { return json{{"name", fmt::format("g:late{}x{}:1", i, ms)}}; }
    static json held_jar(int i) { return json{{"name", fmt::format("g:held{}:1", i)}}; }
    static json gone(int i) { return json{{"name", fmt::format("g:gone{}:1", i)}}; }

    std::size_t files_left() const {
        std::size_t left = 0;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(libs, ec); it != fs::recursive_directory_iterator(); ++it)
            if (it->is_regular_file() && it->path().string().find("/held") != std::string::npos)
                ++left, ADD_FAILURE() << "left behind: " << it->path();
        return left;
    }
};

// A library on no host fails the launch: the answer comes at once even while later jars are still held by a
// silent host, nothing queued starts after the failure, and the cancelled transfers leave no temporary file.
TEST_F(SlowLibraries, ALibraryOnNoHostEndsTheStepAtOnceWhileLaterOnesAreHeld) {
    using namespace std::chrono_literals;
    constexpr auto kPromptly = 5s;  // generous for a loaded machine; the answer must not wait for the holds

    // The missing one first, then more held jars than the window has slots.
    std::vector<json> list = {json{{"name", "g:gone:1"}}};
    for (std::size_t i = 1; i <= kTransfersInFlight + 2; ++i) list.push_back(held_jar(static_cast<int>(i)));
    const auto started = std::chrono::steady_clock::now();
    auto r = download_libraries(list, kStepGameLibraries, *tracker);
    const auto took = std::chrono::steady_clock::now() - started;

    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "Library not found: g:gone:1");
    EXPECT_LT(took, kPromptly);
    // The failed entry's slot went to nobody: the jars queued behind the window's width never reached a host.
    for (std::size_t i = kTransfersInFlight; i <= kTransfersInFlight + 2; ++i)
        EXPECT_EQ(server.request_count(fmt::format("/mojang/g/held{}/1/held{}-1.jar", i, i)), 0u) << i;
    EXPECT_EQ(files_left(), 0u);
}

// Two entries fail: the text names the one earlier in the list, whichever failure arrives first, and the
// answer comes soon after the failure that decides it (not at a later entry's silence, which must end).
TEST_F(SlowLibraries, TheFirstFailingEntryInListOrderIsNamedOnceEverythingBeforeItHasEnded) {
    using namespace std::chrono_literals;
    constexpr auto kSoonAfter = 5s;  // generous for a loaded machine; the held jars would take 30 s
    struct Row {
        const char* why;
        std::vector<json> list;
        std::string named;
        std::chrono::milliseconds decided;  // when the naming failure arrives
    };
    const Row rows[] = {
        {"the earlier entry fails slowly, the later one at once",
         {served(1), late(2, 1500), gone(3), held_jar(4)}, "g:late2x1500:1", 1500ms},
        {"the earlier entry fails at once, the later one slowly",
         {served(1), gone(2), late(3, 30000), held_jar(4)}, "g:gone2:1", 0ms},
        {"a coordinate without a path after a slow 404", {served(1), late(2, 1000), json{{"name", ".g:art:1.0"}}},
         "g:late2x1000:1", 1000ms},
    };
    for (const auto& row : rows) {
        tracker = std::make_shared<ProgressTracker>(shell, launch_step_names());
        const auto started = std::chrono::steady_clock::now();
        auto r = download_libraries(row.list, kStepGameLibraries, *tracker);
        const auto took = std::chrono::steady_clock::now() - started;
        ASSERT_FALSE(r) << row.why;
        EXPECT_EQ(r.error().text, "Library not found: " + row.named) << row.why;
        EXPECT_GE(took, row.decided) << row.why;
        EXPECT_LT(took, row.decided + kSoonAfter) << row.why;
        EXPECT_EQ(files_left(), 0u) << row.why;
    }
}

// The pure rules: maven paths, the path guard, the entries of both documents.
TEST(MavenPath, Coordinates) {
    struct Row {
        const char* coordinate;
        std::optional<std::string> path;
    };
    const Row rows[] = {
        {"g.h:art:1.0", "g/h/art/1.0/art-1.0.jar"},
        {"g.h:art:1.0:cls", "g/h/art/1.0/art-1.0-cls.jar"},
        {"g.h:art:1.0:cls@zip", "g/h/art/1.0/art-1.0-cls.zip"},
        {"g.h:art:1.0:@zip", "g/h/art/1.0/art-1.0.zip"},
        {"g.h:art:1.0:cls@", "g/h/art/1.0/art-1.0-cls.jar"},
        {"g.h:art:1.0:cls:x", "g/h/art/1.0/art-1.0-cls.jar"},
        // With exactly three parts the '@' stays in the version, folder and file name alike.
        {"g.h:art:1.0@zip", "g/h/art/1.0@zip/art-1.0@zip.jar"},
        // Empty parts count as parts; dots stay in artifact and version.
        {"a:b::c", "a/b//b--c.jar"},
        {"org.lwjgl:lwjgl-glfw:3.3.1:natives-linux", "org/lwjgl/lwjgl-glfw/3.3.1/lwjgl-glfw-3.3.1-natives-linux.jar"},
        {"com.mojang:text2speech:1.10.3", "com/mojang/text2speech/1.10.3/text2speech-1.10.3.jar"},
        // Fewer than three parts: no path (the caller fails in order, never crashes).
        {"", std::nullopt},
        {"g.h", std::nullopt},
        {"g.h:art", std::nullopt},
    };
    for (const auto& row : rows) EXPECT_EQ(maven_path(row.coordinate), row.path) << row.coordinate;
}

TEST(MavenPath, FourPartsWithAnEmptyClassifierPiece) {
    // "a:b:c:" has a fourth, empty part: no classifier, default extension.
    EXPECT_EQ(maven_path("a:b:c:"), "a/b/c/b-c.jar");
}

TEST(LibraryFilePath, StaysInsideTheLibrariesFolder) {
    const std::filesystem::path libs = "/data/cache/libraries";
    struct Row {
        const char* coordinate;
        bool inside;
    };
    const Row rows[] = {
        {"g.h:art:1.0", true},
        {".g:art:1.0", false},          // the group's leading '.' becomes '/'
        {"g:art:..", false},            // a ".." version folder
        {"g:art:..\\..", false},        // ".." at a backslash
        {"g:..:1.0", false},            // a ".." artifact folder
        {"g..h:art:1.0", true},         // "g//h" has no ".." component
        {"g:art:1.0:..", true},         // the classifier only reaches the file name
    };
    for (const auto& row : rows) {
        auto relative = maven_path(row.coordinate);
        ASSERT_TRUE(relative) << row.coordinate;
        auto file = library_file_path(libs, *relative);
        EXPECT_EQ(file.has_value(), row.inside) << row.coordinate;
        if (file) {
            EXPECT_EQ(file->string(), libs.string() + "/" + *relative);
        }
    }
    EXPECT_FALSE(library_file_path(libs, "\\x/y.jar"));
}

TEST(LibraryEntries, DisallowNamesAndCandidates) {
    ScopedEnv libraries("QUARN_MOJANG_LIBRARIES", "https://libs.example/");
    ScopedEnv maven("QUARN_FORGE_MAVEN", "https://maven.example");

    EXPECT_TRUE(library_disallowed(json::parse(R"({"rule":{"action":"disallow"}})")));
    for (const char* entry : {R"({"rule":{"action":"Disallow"}})", R"({"rule":[{"action":"disallow"}]})",
                              R"({"rule":{"action":1}})", R"({"rules":[{"action":"disallow"}]})", R"([1])"})
        EXPECT_FALSE(library_disallowed(json::parse(entry))) << entry;

    EXPECT_EQ(library_name(json::parse(R"({"name":"a:b:c"})")), "a:b:c");
    EXPECT_EQ(library_name(json::parse(R"({"name":5})")), "");
    EXPECT_EQ(library_name(json::parse("7")), "");

    using V = std::vector<std::string>;
    EXPECT_EQ(library_url_candidates(json::parse(R"({"url":"https://own.example///"})"), "g/a.jar"),
              (V{"https://own.example/g/a.jar", "https://libs.example/g/a.jar", "https://maven.example/g/a.jar"}));
    EXPECT_EQ(library_url_candidates(json::parse(R"({"url":"/"})"), "g/a.jar").front(), "/g/a.jar");
    EXPECT_EQ(library_url_candidates(json::parse(R"({"url":""})"), "g/a.jar").front(), "/g/a.jar");
    EXPECT_EQ(library_url_candidates(json::parse(R"({"url":3})"), "g/a.jar"),
              (V{"https://libs.example/g/a.jar", "https://maven.example/g/a.jar"}));
}

TEST(LibraryEntries, FileCheckComesFromTheMatchingRecord) {
    const json entry = json::parse(R"({"name":"g:a:1","downloads":{
        "artifact":{"path":"g/a/1/a-1.jar","sha1":"AB12","size":7},
        "classifiers":{"natives-linux":{"path":"g/a/1/a-1-natives-linux.jar","sha1":"cd34","size":9},
                       "natives-osx":{"path":"elsewhere.jar","sha1":"ef56","size":3}}}})");
    auto artifact = library_file_check(entry, "g/a/1/a-1.jar");
    EXPECT_EQ(artifact.sha1, "AB12");
    EXPECT_EQ(artifact.size, 7u);
    auto natives = library_file_check(entry, "g/a/1/a-1-natives-linux.jar", "natives-linux");
    EXPECT_EQ(natives.sha1, "cd34");
    EXPECT_EQ(natives.size, 9u);
    // A record naming another file says nothing about ours.
    auto other = library_file_check(entry, "g/a/1/a-1-natives-osx.jar", "natives-osx");
    EXPECT_FALSE(other.sha1 || other.size);
    auto none = library_file_check(json::parse(R"({"name":"g:a:1","downloads":{"artifact":{"size":-1}}})"), "x");
    EXPECT_FALSE(none.sha1 || none.size);
}

TEST(LibraryEntries, MergeKeepsTheFirstPerName) {
    const std::vector<json> game = {json::parse(R"({"name":"a","from":"game"})"), json::parse(R"({"from":"g-noname"})"),
                                    json::parse(R"({"name":"b","from":"game"})")};
    const std::vector<json> forge = {json::parse(R"({"name":"b","from":"forge"})"), json::parse(R"({"name":7})"),
                                     json::parse(R"({"name":"c","from":"forge"})")};
    auto merged = merge_libraries_by_name(game, forge);
    ASSERT_EQ(merged.size(), 4u);
    EXPECT_EQ(merged[0]["from"], "game");
    EXPECT_EQ(merged[1]["from"], "g-noname");  // every entry without a string name collapses into the first
    EXPECT_EQ(merged[2]["from"], "game");
    EXPECT_EQ(merged[3]["from"], "forge");
}

TEST(LibraryEntries, NativesFilter) {
    struct Row {
        const char* entry;
        bool kept;
    };
    const Row rows[] = {
        {R"({"natives":{"linux":"natives-linux"}})", true},
        {R"({"natives":{"linux":null}})", true},  // kept; the natives step skips the non-string value
        {R"({"natives":{"windows":"natives-windows"}})", false},
        {R"({"natives":{"linux":"natives-linux"},"rule":{"action":"disallow"}})", false},
        {R"({"natives":"linux"})", false},
        {R"({"name":"x"})", false},
    };
    for (const auto& row : rows) EXPECT_EQ(natives_filter("linux", json::parse(row.entry)), row.kept) << row.entry;
    EXPECT_TRUE(natives_filter("windows", json::parse(R"({"natives":{"windows":"natives-windows"}})")));
}

}  // namespace
}  // namespace quarn
