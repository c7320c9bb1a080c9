/*
 * Runs install_game_version end to end against a GameMirror, which serves the version manifest,
 * the version and Forge documents, libraries, assets and a FakeInstaller jar from a local server.
 * APPDATA points the cache at a TempDir and the mirror's host variables send every address to the
 * mirror, so request counts and served bytes stay under the test's control. Tests then read the
 * progress events from the RecordingShell, the files left in the cache and the command
 * build_game_command makes, and check how each failure ends the launch and what a later launch
 * fetches again.
 */
#include "launcher/install/install_pipeline.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "game_mirror.hpp"
#include "install_request.hpp"
#include "launcher/install/cache_folders.hpp"
#include "launcher/launch/game_command.hpp"
#include "platform/sha1.hpp"
#include "launcher/install/version_documents.hpp"
#include "recording_shell.hpp"
#include "temp_dir.hpp"
#include "zip_maker.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using test::GameMirror;
using test::ScopedEnv;
using test::TempDir;

// One library entry with Linux and Windows natives classifiers; only the Linux jar is listed with
// a digest and size, and the plain jar path is served as well.
constexpr const char* kNativesName = "org.quarn:natives-demo:1.0";
constexpr const char* kNativesJarPath = "org/quarn/natives-demo/1.0/natives-demo-1.0-natives-linux.jar";
constexpr const char* kNativesPlainPath = "org/quarn/natives-demo/1.0/natives-demo-1.0.jar";

// A game library carrying Linux natives, as the older version documents list them. Built once: a zip holds
// the time of its making, and the document's digest must stay true.
const std::string& natives_jar_bytes() {
    static const std::string bytes = [] {
        TempDir dir;
        return test::read_file(test::make_zip(dir / "n.jar", {{"libdemo.so", "ELF demo"}, {"META-INF/MANIFEST.MF", "x"}}));
    }();
    return bytes;
}

// Adds the natives library to the mirror's version document with the digest and size of the one
// built jar.
GameMirror::Options mirror_options() {
    GameMirror::Options options;
    const std::string jar = natives_jar_bytes();
    options.extra_game_libraries.push_back(json{
        {"name", kNativesName},
        {"natives", {{"linux", "natives-linux"}, {"windows", "natives-windows"}}},
        {"downloads",
         {{"classifiers", {{"natives-linux", {{"path", kNativesJarPath}, {"sha1", sha1_hex(jar)}, {"size", jar.size()}}}}}}}});
    return options;
}

struct LoopbackPipeline : ::testing::Test {
    TempDir data;
    ScopedEnv appdata{"APPDATA", data.path().c_str()};
    GameMirror mirror{mirror_options()};
    // One ScopedEnv per mirror host variable, held for the test's life so every address resolves
    // to the mirror.
    std::vector<std::unique_ptr<ScopedEnv>> hosts;
    std::shared_ptr<test::RecordingShell> shell = std::make_shared<test::RecordingShell>();
    fs::path root = data.path() / ".quarn_launcher";
    fs::path cache = root / "cache";

    LoopbackPipeline() {
        for (const auto& [name, value] : mirror.host_env()) hosts.push_back(std::make_unique<ScopedEnv>(name.c_str(), value.c_str()));
        // The mirror serves both the natives jar and a plain jar for the same library.
        mirror.put(GameMirror::library_path(kNativesJarPath), natives_jar_bytes());
        mirror.put(GameMirror::library_path(kNativesPlainPath), "plain jar");
        fs::create_directories(root / "instances" / "pack");
    }

    // Builds the standard pack request; java names the program that runs the installer.
    InstallRequest request(std::string java = "java") { return test::pack_install_request(root, shell, std::move(java)); }

    // Only launch progress events, each as its JSON.
    std::vector<ordered_json> events() const {
        std::vector<ordered_json> out;
        for (const auto& e : shell->events(kLaunchProgressEvent)) out.push_back(e.json());
        return out;
    }
    fs::path library(const std::string& maven_path) const { return cache / "libraries" / maven_path; }
};

// One report as (message, percent, indeterminate), the part of an event the schedule fixes.
struct Report {
    std::string message;
    std::uint32_t percent;
    bool indeterminate = false;
    bool operator==(const Report&) const = default;
};
// Lets gtest print a Report when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Report& r) {
    return os << '"' << r.message << "\" " << r.percent << (r.indeterminate ? " indeterminate" : "");
}

// The reports of a library loop over n entries in start..end: every fifth position and the last.
void expect_library_reports(std::vector<Report>& expected, std::size_t n, std::uint32_t start, std::uint32_t end) {
    for (std::size_t i = 1; i <= n; ++i)
        if (i % 5 == 0 || i == n) expected.push_back({fmt::format("Библиотеки: {}/{}", i, n), overall_percent(start, end, i, n)});
}

TEST_F(LoopbackPipeline, InstallsAVersionWithForgeAndReportsTheSchedule) {
    auto req = request();
    auto installed = install_game_version(req);
    ASSERT_TRUE(installed) << installed.error().text;
    // The command is built from the installed result with the request's own tracker.
    const auto result = build_game_command(*installed, test::pack_account(), *req.tracker, host_game_platform());

    // The schedule: the client jar's per-piece reports collapse into one line for comparison.
    auto all = events();
    std::vector<Report> seen;
    for (const auto& e : all) {
        Report r{e["message"].get<std::string>(), e["percent"].get<std::uint32_t>(), e.contains("indeterminate")};
        if (e.contains("indeterminate")) {
            EXPECT_EQ(e["indeterminate"], true);
        }
        // Later client jar reports must only climb and stay at or below 18; only the first of them
        // is kept in seen.
        if (r.message == "Загрузка Minecraft..." && !seen.empty() && seen.back().message == r.message) {
            EXPECT_GE(r.percent, seen.back().percent);
            EXPECT_LE(r.percent, 18u);
            continue;
        }
        seen.push_back(r);
    }
    const std::size_t game_libraries = mirror.version_document()["libraries"].size();
    const std::size_t forge_libraries = mirror.forge_document()["libraries"].size();
    ASSERT_EQ(game_libraries, 89u);  // the real document's 88 and our natives entry
    // Manifest at 12, client jar from 14 to 18, game libraries over 18..35, the installer at 35
    // then 50, Forge libraries over 50..70, natives at 70 then 75, assets over 75..95, then 96 and
    // 98.
    std::vector<Report> expected = {{"Загрузка манифеста...", 12}, {"Загрузка Minecraft...", 14}, {"Minecraft загружен", 18}};
    expect_library_reports(expected, game_libraries, 18, 35);
    expected.push_back({"Запуск Forge установщика...", 35, true});
    expected.push_back({"Forge установщик завершён", 50});
    expect_library_reports(expected, forge_libraries, 50, 70);
    expected.push_back({"Распаковка native библиотек...", 70, true});
    expected.push_back({"Нативные библиотеки: 1/1", 75});
    expected.push_back({"Загрузка ассетов...", 75, true});
    // Forty asset objects, reported after every ten.
    for (std::size_t done : {10, 20, 30, 40}) expected.push_back({fmt::format("Ассеты: {}/40", done), overall_percent(75, 95, done, 40)});
    expected.push_back({"Загрузка завершена", 96});
    expected.push_back({"Запуск...", 98});
    EXPECT_EQ(seen, expected);

    // Steps: "Загрузка Java" belongs to the launch; the others end done at 100.
    const auto& last_steps = all.back()["steps"];
    // Eight steps; the first, still pending, carries no percent field.
    ASSERT_EQ(last_steps.size(), 8u);
    EXPECT_EQ(last_steps[0].dump(), R"({"name":"Загрузка Java","status":"pending"})");
    for (std::size_t i = 1; i < 8; ++i) {
        EXPECT_EQ(last_steps[i]["status"], "done") << i;
        EXPECT_EQ(last_steps[i]["percent"], 100) << i;
    }
    // When the installer starts, step 3 is already done and step 4, the installer, is active at 0.
    for (const auto& e : all) {
        if (e["message"] != "Запуск Forge установщика...") continue;
        EXPECT_EQ(e["steps"][3]["status"], "done");
        EXPECT_EQ(e["steps"][4].dump(), R"({"name":"Forge установщик","status":"active","percent":0})");
    }

    // The cache.
    EXPECT_EQ(test::read_file(cache / "versions/1.20.1/1.20.1.json"), to_json_text(mirror.version_document()));
    EXPECT_EQ(test::read_file(cache / "versions/1.20.1/1.20.1.jar"), mirror.bytes(mirror.client_path()));
    for (const auto& entry : mirror.forge_document()["libraries"]) {
        const std::string path = entry["downloads"]["artifact"]["path"];
        EXPECT_EQ(test::read_file(library(path)), mirror.bytes(GameMirror::maven_path(path))) << path;
    }
    // The natives jar's library file was unpacked into the version's natives folder.
    EXPECT_EQ(test::read_file(cache / "natives/1.20.1/libdemo.so"), "ELF demo");
    // launcher_profiles.json is in place, holding an empty profiles object.
    EXPECT_EQ(test::read_file(cache / "launcher_profiles.json"), R"({"profiles":{}})");
    // The installer wrote down its arguments: --installClient and the cache folder.
    EXPECT_EQ(test::read_file(cache / "installer-ran.txt"), "--installClient\n" + cache.string());
    // The index is saved as dump(2) renders it, with two-space indents.
    EXPECT_EQ(test::read_file(cache / "assets/indexes/5.json"), mirror.asset_index().dump(2));
    for (const auto& [name, object] : mirror.asset_index()["objects"].items()) {
        const std::string hash = object["hash"];
        // Each object lives under the first two characters of its hash and has the content that
        // hash names.
        EXPECT_EQ(sha1_hex(test::read_file(cache / "assets/objects" / hash.substr(0, 2) / hash)), hash);
    }

    // The command-line pieces.
    EXPECT_EQ(result.main_class, "cpw.mods.bootstraplauncher.BootstrapLauncher");
    EXPECT_EQ(result.game_dir, req.instance_dir);
    ASSERT_GE(result.jvm_args.size(), 2u);
    // The JVM arguments open with the classpath file and the natives folder.
    EXPECT_EQ(result.jvm_args[0], "-DlegacyClassPath.file=" + (cache / "classpath.txt").string());
    EXPECT_EQ(result.jvm_args[1], "-Djava.library.path=" + (cache / "natives/1.20.1").string());
    const std::string libs = (cache / "libraries").string();
    // One JVM argument joins these eight library jars with ':' in this order.
    EXPECT_NE(std::find(result.jvm_args.begin(), result.jvm_args.end(),
                        libs + "/cpw/mods/bootstraplauncher/1.1.2/bootstraplauncher-1.1.2.jar:" + libs +
                            "/cpw/mods/securejarhandler/2.1.10/securejarhandler-2.1.10.jar:" + libs +
                            "/org/ow2/asm/asm-commons/9.5/asm-commons-9.5.jar:" + libs +
                            "/org/ow2/asm/asm-util/9.5/asm-util-9.5.jar:" + libs +
                            "/org/ow2/asm/asm-analysis/9.5/asm-analysis-9.5.jar:" + libs +
                            "/org/ow2/asm/asm-tree/9.5/asm-tree-9.5.jar:" + libs + "/org/ow2/asm/asm/9.5/asm-9.5.jar:" +
                            libs + "/net/minecraftforge/JarJarFileSystems/0.3.19/JarJarFileSystems-0.3.19.jar"),
              result.jvm_args.end());
    const std::vector<std::string> forge_game = {"--launchTarget", "forgeclient", "--fml.forgeVersion", "47.2.0",
                                                 "--fml.mcVersion", "1.20.1", "--fml.forgeGroup", "net.minecraftforge",
                                                 "--fml.mcpVersion", "20230612.114412", "--username", "Steve"};
    // The first twelve game arguments are Forge's launch target and versions, then the username.
    EXPECT_EQ(std::vector<std::string>(result.game_args.begin(), result.game_args.begin() + 12), forge_game);

    // The classpath: both library lists in order, then the installer's jars that exist.
    const std::string classpath = test::read_file(cache / "classpath.txt");
    const auto srg = cache / "libraries/net/minecraft/client/1.20.1-20230612.114412/client-1.20.1-20230612.114412-srg.jar";
    const auto forge_client = cache / "libraries/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-client.jar";
    // Entries are separated by \r\n; the -srg client jar sits between two entries and the Forge
    // -client jar comes last.
    EXPECT_NE(classpath.find("\r\n" + srg.string() + "\r\n"), std::string::npos);
    EXPECT_TRUE(classpath.ends_with(forge_client.string()));
    // Game libraries, Forge libraries and three installer jars, with one separator between each
    // pair, so their sum minus one newlines.
    EXPECT_EQ(std::count(classpath.begin(), classpath.end(), '\n'),
              static_cast<long>(game_libraries + forge_libraries + 3 - 1));
}

TEST_F(LoopbackPipeline, ASecondLaunchFetchesOnlyTheDocumentsAndRunsTheInstallerAgain) {
    // The first launch fills the cache; the request counter is read after it.
    ASSERT_TRUE(install_game_version(request()));
    const std::size_t first = mirror.total_requests();
    // Removing the marker shows whether the installer runs again.
    fs::remove(cache / "installer-ran.txt");
    auto again = install_game_version(request());
    ASSERT_TRUE(again) << again.error().text;
    EXPECT_EQ(mirror.total_requests() - first, 3u);  // manifest, version document, asset index
    EXPECT_TRUE(fs::exists(cache / "installer-ran.txt"));
    // The installer jar was fetched only by the first launch; the second used the cached copy.
    EXPECT_EQ(mirror.request_count(mirror.installer_path()), 1u);
}

TEST_F(LoopbackPipeline, ACutClientJarLeavesNothingAndTheNextLaunchFetchesItAgain) {
    // The client jar's transfer drops half way.
    mirror.cut_half(mirror.client_path());
    auto req = request();
    auto failed = install_game_version(req);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, "error decoding response body");
    const fs::path folder = cache / "versions/1.20.1";
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<fs::path>{"1.20.1.json"});  // no jar, no temporary file
    // Step 2, the client jar, stays active and the last report is its message.
    EXPECT_EQ(req.tracker->steps()[2].status, StepStatus::active);
    EXPECT_EQ(events().back()["message"], "Загрузка Minecraft...");

    ASSERT_TRUE(install_game_version(request()));
    EXPECT_EQ(test::read_file(folder / "1.20.1.jar"), mirror.bytes(mirror.client_path()));
    // Once by the failed launch and once now.
    EXPECT_EQ(mirror.request_count(mirror.client_path()), 2u);
}

// The archive's bytes with one byte flipped in the middle of the named entry's stored data.
std::string flip_byte_in_entry(std::string zip, const std::string& name) {
    // Reads a little-endian unsigned value of width bytes at offset at.
    auto le = [&](std::size_t at, int width) {
        std::size_t v = 0;
        for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(zip[at + i]);
        return v;
    };
    // Walks local file headers by their PK\x03\x04 signature; in each, offset 18 holds the
    // compressed size, 26 and 28 the name and extra-field lengths, and the name starts at 30, so
    // the data follows name and extra field.
    for (std::size_t at = zip.find("PK\x03\x04"); at != std::string::npos; at = zip.find("PK\x03\x04", at + 4)) {
        const std::size_t name_len = le(at + 26, 2), extra_len = le(at + 28, 2), size = le(at + 18, 4);
        if (zip.compare(at + 30, name_len, name) != 0) continue;
        // Flips one bit of the byte halfway into the stored data.
        zip[at + 30 + name_len + extra_len + size / 2] ^= 0x20;
        return zip;
    }
    // No header carries that name.
    throw std::runtime_error("no entry " + name);
}

// A damaged installer in the cache would fail every later launch: it is fetched once more in the same one.
TEST_F(LoopbackPipeline, ADamagedCachedInstallerIsFetchedOnceMore) {
    ASSERT_TRUE(install_game_version(request()));
    const fs::path jar = cache / "installers/1.20.1-47.2.0-installer.jar";
    const std::string genuine = mirror.bytes(mirror.installer_path());
    const std::string damaged = flip_byte_in_entry(genuine, "version.json");
    struct Row {
        const char* why;
        std::string cached, served;
        std::string error;  // empty: the launch goes on with a sound jar
    };
    const Row rows[] = {
        {"a flipped byte in the document", damaged, genuine, ""},
        {"cut half way", genuine.substr(0, genuine.size() / 2), genuine, ""},
        // only a fresh copy that fails too ends the launch, with the reader's text
        {"the fresh copy is damaged too", damaged, damaged, "Invalid checksum"},
    };
    // Each row serves one copy and caches another, then expects exactly one fresh fetch and the
    // served copy on disk.
    for (const auto& row : rows) {
        mirror.put(mirror.installer_path(), row.served);
        test::write_file(jar, row.cached);
        const std::size_t fetched = mirror.request_count(mirror.installer_path());
        auto result = install_game_version(request());
        EXPECT_EQ(mirror.request_count(mirror.installer_path()) - fetched, 1u) << row.why;
        EXPECT_TRUE(test::read_file(jar) == row.served) << row.why;  // the served copy, not the damaged one
        if (row.error.empty()) {
            EXPECT_TRUE(result) << row.why << ": " << result.error().text;
        } else {
            ASSERT_FALSE(result) << row.why;
            EXPECT_EQ(result.error().text, row.error) << row.why;
        }
    }
}

TEST_F(LoopbackPipeline, CachedLibraryOfTheWrongSizeIsFetchedAgain) {
    ASSERT_TRUE(install_game_version(request()));
    // The first game library's path; its cached file is overwritten with 7 bytes.
    const std::string path = mirror.version_document()["libraries"][0]["downloads"]["artifact"]["path"];
    test::write_file(library(path), "corrupt");
    ASSERT_TRUE(install_game_version(request()));
    EXPECT_EQ(test::read_file(library(path)), mirror.bytes(GameMirror::library_path(path)));
    // Once on the first launch and once more because the size no longer matched.
    EXPECT_EQ(mirror.request_count(GameMirror::library_path(path)), 2u);
}

TEST_F(LoopbackPipeline, WrongDigestsFailAndLeaveNothing) {
    const std::string client_url = mirror.base_url() + mirror.client_path();
    const std::string genuine = mirror.bytes(mirror.client_path());
    std::string tampered = genuine;
    // Flipping the lowest bit of byte 100 keeps the size and changes the digest.
    tampered[100] ^= 1;
    mirror.put(mirror.client_path(), tampered);
    auto failed = install_game_version(request());
    ASSERT_FALSE(failed);
    // The error names the address, the digest the version document expects and the digest of the
    // bytes served.
    EXPECT_EQ(failed.error().text, "SHA-1 mismatch for " + client_url + ": expected " +
                                       mirror.version_document()["downloads"]["client"]["sha1"].get<std::string>() +
                                       ", got " + sha1_hex(tampered));
    EXPECT_FALSE(fs::exists(cache / "versions/1.20.1/1.20.1.jar"));

    // A library whose every candidate serves the wrong bytes is not found.
    mirror.put(mirror.client_path(), genuine);
    const auto& entry = mirror.version_document()["libraries"][3];
    const std::string path = entry["downloads"]["artifact"]["path"];
    // Both of the mirror's paths for library 3 serve wrong bytes.
    mirror.put(GameMirror::library_path(path), "not the library");
    mirror.put(GameMirror::maven_path(path), "not the library either");
    failed = install_game_version(request());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, "Library not found: " + entry["name"].get<std::string>());
    EXPECT_FALSE(fs::exists(library(path)));
}

TEST_F(LoopbackPipeline, InstallerFailuresEndTheLaunchWithTheirTexts) {
    struct Row {
        const char* why;
        int exit_code;
        std::string err;
        std::string java;
        std::string text;
    };
    // The last row names a program that does not exist, so the OS text comes back instead of an
    // exit text.
    const Row rows[] = {
        {"exit 1 with a text", 1, "boom", "java", "Forge installer exited code Some(1)\nboom"},
        {"exit 1 silently", 1, "", "java", "Forge installer exited code Some(1)\n"},
        {"bytes that are not UTF-8", 3, "a\xff" "b", "java", "Forge installer exited code Some(3)\na\xEF\xBF\xBD" "b"},
        {"no such program", 0, "", (data.path() / "no-java").string(), "No such file or directory"},
    };
    for (const auto& row : rows) {
        test::FakeInstaller installer;
        installer.exit_code = row.exit_code;
        installer.stderr_bytes = row.err;
        mirror.set_installer(installer);
        // The cached installer jar is removed so the newly set installer is fetched.
        fs::remove(cache / "installers/1.20.1-47.2.0-installer.jar");
        auto req = request(row.java);
        auto failed = install_game_version(req);
        ASSERT_FALSE(failed) << row.why;
        EXPECT_EQ(failed.error().text, row.text) << row.why;
        // The installer step stays active and the last report is the installer's start.
        EXPECT_EQ(req.tracker->steps()[4].status, StepStatus::active) << row.why;
        EXPECT_EQ(events().back()["message"], "Запуск Forge установщика...") << row.why;
    }
}

// The asset index is fetched while the installer runs; when the installer fails, a silent index host must not
// hold the answer back for its time limit.
TEST_F(LoopbackPipeline, AFailedInstallerAnswersAtOnceThoughTheIndexHostIsSilent) {
    test::LoopbackServer silent;
    // The index host takes the request but never answers.
    silent.serve_fault("GET", "/index.json", test::Fault::blackhole, "{}");
    silent.start();
    auto document = mirror.version_document();
    document["assetIndex"]["url"] = silent.url("/index.json");
    mirror.set_version_document(document);
    test::FakeInstaller installer;
    installer.exit_code = 1;
    mirror.set_installer(installer);

    const auto started = std::chrono::steady_clock::now();
    // Timed from the call to its failure.
    auto failed = install_game_version(request());
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, "Forge installer exited code Some(1)\n");
    EXPECT_LT(took, std::chrono::seconds(10));  // the index request alone would wait 30 s
}

TEST_F(LoopbackPipeline, AForgeVersionThatIsNotPlainNeverReachesAPathAddressOrProcess) {
    // Each bad version must fail with its text before any Forge address, folder or process is
    // used.
    for (const char* bad : {"../../evil", "47/2", "", ".."}) {
        auto req = request();
        req.forge_version = bad;
        auto failed = install_game_version(req);
        ASSERT_FALSE(failed) << bad;
        EXPECT_EQ(failed.error().text, fmt::format("Invalid Forge version: {}", bad));
    }
    // No request reached the Forge installer's maven path.
    for (const auto& logged : mirror.server().requests()) EXPECT_FALSE(logged.path.starts_with("/maven/net/minecraftforge/forge")) << logged.path;
    EXPECT_FALSE(fs::exists(cache / "installers"));
    EXPECT_FALSE(fs::exists(cache / "installer-ran.txt"));
}

TEST_F(LoopbackPipeline, DocumentFailuresKeepTheStepActive) {
    auto req = request();
    // A version id the manifest does not list.
    req.minecraft_version = "1.20.1-pre1";
    auto failed = install_game_version(req);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, "Version 1.20.1-pre1 not found");
    EXPECT_EQ(req.tracker->steps()[1].status, StepStatus::active);
    // Only one report was sent before the failure.
    EXPECT_EQ(events().size(), 1u);

    // A manifest that is an array has no versions member.
    mirror.put(mirror.manifest_path(), "[]");
    failed = install_game_version(request());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, "versions not found in manifest");

    // A document without a client address is an error only while the jar is missing.
    mirror.put(mirror.manifest_path(), json{{"versions", {{{"id", "1.20.1"}, {"url", mirror.base_url() + "/bare.json"}}}}}.dump());
    mirror.put("/bare.json", R"({"libraries":[]})");
    failed = install_game_version(request());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, "client download url not found");
    EXPECT_FALSE(fs::exists(cache / "versions/1.20.1/1.20.1.jar"));
    // The version document is still saved though the launch fails.
    EXPECT_EQ(test::read_file(cache / "versions/1.20.1/1.20.1.json"), R"({"libraries":[]})");
}

// A host that nests a document far deeper than any reader follows: that read fails as an undecodable body
// does (the Forge document with the JSON reader's text), and the asset index is dropped as any failed one.
TEST_F(LoopbackPipeline, DeeplyNestedDocumentsFailLikeUndecodableOnes) {
    const std::string deep = test::deeply_nested_json();
    // An installer whose version.json is the deeply nested text.
    test::FakeInstaller deep_installer = mirror.options().installer;
    deep_installer.version_json = deep;
    // The asset index's mirror path, built from the document's asset index id.
    const std::string index_path = "/indexes/" + mirror.version_document()["assetIndex"]["id"].get<std::string>() + ".json";
    struct Row {
        const char* why;
        std::string path;
        std::string bytes;
        std::string text;  // empty: the installation goes on
    };
    const Row rows[] = {
        {"version manifest", mirror.manifest_path(), deep, "error decoding response body"},
        {"version document", mirror.version_path(), deep, "error decoding response body"},
        {"Forge version document", mirror.installer_path(), test::fake_forge_installer_jar(deep_installer),
         "recursion limit exceeded at line 1 column 129"},
        {"asset index", index_path, deep, ""},
    };
    // Each row swaps one served file for the deep one, runs an install and restores the original;
    // the cached installer is removed so the Forge row's jar is fetched.
    for (const auto& row : rows) {
        const std::string served = mirror.bytes(row.path);
        mirror.put(row.path, row.bytes);
        fs::remove(cache / "installers/1.20.1-47.2.0-installer.jar");
        auto result = install_game_version(request());
        if (row.text.empty()) {
            ASSERT_TRUE(result) << row.why << ": " << result.error().text;
            // The index, under assets at its path without the leading slash, was not saved.
            EXPECT_FALSE(fs::exists(cache / "assets" / index_path.substr(1))) << row.why;
        } else {
            ASSERT_FALSE(result) << row.why;
            EXPECT_EQ(result.error().text, row.text) << row.why;
        }
        mirror.put(row.path, served);
    }
}

TEST(LoopbackPipelineOffline, NoConnectionFailsAtTheManifest) {
    TempDir data;
    ScopedEnv appdata{"APPDATA", data.path().c_str()};
    std::string closed;
    {
        // The server's address is taken and then the server is destroyed, so nothing listens
        // there.
        test::LoopbackServer gone;
        gone.start();
        closed = gone.base_url();
    }
    // The manifest host is the closed address.
    ScopedEnv meta{"QUARN_MOJANG_META", closed.c_str()};
    auto shell = std::make_shared<test::RecordingShell>();
    // A bare request with its own new tracker.
    InstallRequest req;
    req.minecraft_version = "1.20.1";
    req.forge_version = "47.2.0";
    req.tracker = std::make_shared<ProgressTracker>(shell, launch_step_names());
    auto failed = install_game_version(req);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, "error sending request for url (" + closed + "/mc/game/version_manifest_v2.json)");
    // The manifest step stays active.
    EXPECT_EQ(req.tracker->steps()[1].status, StepStatus::active);
}

TEST(ManifestEntries, ChoiceAndTexts) {
    struct Row {
        const char* manifest;
        const char* version;
        std::string answer;
    };
    // The first entry whose id matches exactly wins; non-objects and entries without a matching
    // string id are skipped, but a matching entry whose url is missing or not a string ends the
    // search with an error even when a later one has a url, and versions must be an array.
    const Row rows[] = {
        {R"({"versions":[{"id":"1.20.1","url":"first"},{"id":"1.20.1","url":"second"}]})", "1.20.1", "first"},
        {R"({"versions":[7,{"id":5},{"url":"x"},{"id":"1.20.1","url":"ok"}]})", "1.20.1", "ok"},
        {R"({"versions":[{"id":"1.20.1","url":3},{"id":"1.20.1","url":"later"}]})", "1.20.1", "version url not found"},
        {R"({"versions":[{"id":"1.20.1"}]})", "1.20.1", "version url not found"},
        {R"({"versions":[{"id":"1.20.1-rc1","url":"x"}]})", "1.20.1", "Version 1.20.1 not found"},
        {R"({"versions":[{"id":"A","url":"x"}]})", "a", "Version a not found"},
        {R"({"versions":[]})", "1.20.1", "Version 1.20.1 not found"},
        {R"({"versions":{}})", "1.20.1", "versions not found in manifest"},
        {R"({})", "1.20.1", "versions not found in manifest"},
        {R"([])", "1.20.1", "versions not found in manifest"},
    };
    for (const auto& row : rows) {
        auto r = manifest_version_url(json::parse(row.manifest), row.version);
        EXPECT_EQ(r ? *r : r.error().text, row.answer) << row.manifest;
    }
}

}  // namespace
}  // namespace quarn
