/*
 * End-to-end tests that drive the launch_minecraft command through an IpcClient against a
 * LaunchWorld: a temporary data folder plus a loopback mirror serving the pack archive, an
 * installer and a Java runtime. Each test builds the LaunchWorld first, because its constructor
 * moves the process into a fresh current folder and publishes everything the mirror serves; only
 * then is the IpcClient started with the world's env(). install_pack downloads and extracts the
 * pack through IPC before any launch. launch_and_watch then launches, waits for both the exit
 * event and the tailer's last log line, and slices the IPC lines seen since into a Run for
 * assertions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <fmt/format.h>

#include "game_mirror.hpp"
#include "ipc_client.hpp"
#include "java_fixtures.hpp"
#include "platform/sha1.hpp"
#include "lib/launcher_key.hpp"
#include "platform/java_runtime_layout.hpp"
#include "temp_dir.hpp"
#include "zip_maker.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Lines = std::vector<std::string>;

// Every IPC line is searched for this text, so it must not turn up there by chance; its length,
// 23, appears in the masked ARGS line.
constexpr const char* kToken = "token-secret-0123456789";
// Passed as QUARN_AUTH_SERVER; the fake game's AGENT and JVM lines are expected to carry this base
// followed by "/authlib-injector".
constexpr const char* kAuthServer = "https://auth.quarn.test";
// Taken from the platform layout helper so the mirror serves the manifest where the launcher asks
// for it; request counts on it show whether the runtime was provisioned again.
const std::string kRuntimeManifest = java_runtime_manifest_path();
// Served path of the runtime's lib/modules file, the one the cut-download test truncates.
const std::string kRuntimeModules = "/runtime/lib/modules";

// A launcher data folder, a loopback mirror of every server a launch talks to, and a quarn-ipc host.
//   - the pack archive /packs/pack.zip (mmc-pack.json for 1.20.1 with Forge 47.2.0, a minecraft/ folder);
//   - a Forge installer whose version document starts the fake game: one Forge library (the game's jar),
//     JVM arguments "-cp ${classpath}", main class FakeGame;
//   - a Java runtime whose bin/java is a script that notes each run and hands over to the machine's JDK.
struct LaunchWorld {
    // scratch holds files the launcher is not pointed at: the built pack zip and the java run log.
    test::TempDir appdata, cwd, scratch;
    fs::path data = appdata / ".quarn_launcher";
    fs::path java_runs = scratch / "java-runs.txt";
    test::GameMirror mirror;
    // Captured before the constructor body changes folders, so the destructor can restore it.
    fs::path previous_cwd = fs::current_path();

    LaunchWorld() {
        // The agent is found in the current folder, the third place the launcher looks.
        fs::copy_file(test::fake_agent_jar(), cwd / "Tolm-2.6.3.jar");
        // The change is process-wide; the destructor restores previous_cwd.
        fs::current_path(cwd.path());
        publish_forge();
        publish_runtime();
        publish_pack();
    }
    ~LaunchWorld() { fs::current_path(previous_cwd); }

    void publish_forge() {
        // The game jar is served under its maven path and described with its real sha1 and size,
        // so the launcher's check of the downloaded library matches.
        auto game_jar = test::read_file(test::fake_game_jar());
        const std::string maven = "quarn/test/fakegame/1/fakegame-1.jar";
        mirror.put(test::GameMirror::maven_path(maven), game_jar);
        json forge = {
            {"id", "1.20.1-forge-47.2.0"},
            {"mainClass", "FakeGame"},
            {"arguments", {{"jvm", {"-cp", "${classpath}"}}, {"game", json::array()}}},
            {"libraries",
             {{{"name", "quarn.test:fakegame:1"},
               {"downloads",
                {{"artifact",
                  {{"path", maven},
                   {"url", mirror.base_url() + test::GameMirror::maven_path(maven)},
                   {"sha1", sha1_hex(game_jar)},
                   {"size", game_jar.size()}}}}}}}},
        };
        test::FakeInstaller installer;
        installer.game_version = "1.20.1";
        installer.forge_version = "47.2.0";
        installer.version_json = forge.dump();
        // The installer carries the version document built above, so installing it yields the fake
        // game's main class and classpath.
        mirror.put(mirror.installer_path(), test::fake_forge_installer_jar(installer));
    }

    void publish_runtime() {
        // Each start appends one "run" line to java_runs, then execs the machine's JDK with all
        // arguments, so the runtime works as a real java while leaving a count.
        std::string script = fmt::format("#!/bin/sh\necho run >> '{}'\nexec '{}' \"$@\"\n", java_runs.string(),
                                         test::jdk_java().string());
        // 32 KiB of filler; its sha1 and size go into the manifest entry like any other file.
        std::string modules(32 * 1024, 'm');
        // Serves the bytes at the given path and returns the manifest entry pointing at them, with
        // their sha1, size and executable flag.
        auto file = [&](const std::string& served, const std::string& bytes, bool executable) {
            mirror.put(served, bytes);
            return json{{"type", "file"},
                        {"executable", executable},
                        {"downloads",
                         {{"raw", {{"url", mirror.base_url() + served}, {"sha1", sha1_hex(bytes)}, {"size", bytes.size()}}}}}};
        };
        // Keys are paths inside the runtime; the java entry's key comes from
        // java_program_in_runtime so it matches where the launcher expects the program.
        json files = {
            {"bin", {{"type", "directory"}}},
            {java_program_in_runtime().generic_string(), file("/runtime/bin/java", script, true)},
            {"lib/modules", file(kRuntimeModules, modules, false)},
        };
        mirror.put(kRuntimeManifest, json{{"files", files}}.dump());
    }

    void publish_pack() {
        auto zip = test::make_zip(scratch / "pack.zip",
                                  {
                                      {"mmc-pack.json",
                                       R"({"components":[{"uid":"net.minecraft","version":"1.20.1"},)"
                                       R"({"uid":"net.minecraftforge","version":"47.2.0"}],"formatVersion":1})"},
                                      {"minecraft/options.txt", "lang:ru_ru\n"},
                                  });
        mirror.put("/packs/pack.zip", test::read_file(zip));
    }

    // APPDATA moves the data folder under appdata; FAKE_GAME_EXIT makes the fake game exit with 5,
    // the payload asserted on minecraft-exit. The mirror's variables are merged last and replace
    // any same-named entry.
    std::map<std::string, std::optional<std::string>> env() const {
        std::map<std::string, std::optional<std::string>> env = {
            {"APPDATA", appdata.path().string()},
            {"QUARN_AUTH_SERVER", std::string(kAuthServer)},
            {"FAKE_GAME_EXIT", "5"},
        };
        for (const auto& [name, value] : mirror.host_env()) env[name] = value;
        return env;
    }

    // One line per java start, so the newline count is the run count; no file means nothing ran
    // yet.
    std::size_t java_run_count() const {
        if (!fs::exists(java_runs)) return 0;
        auto text = test::read_file(java_runs);
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }
};

// javaPath and launchArgs are left out, so the launcher provisions its own runtime; 64 and 512
// reappear as -Xms64M and -Xmx512M.
json launch_params(const std::string& instance) {
    return {{"instanceId", instance}, {"username", "Steve"}, {"accessToken", kToken},
            {"uuid", "0f0e0d0c-0b0a-0908-0706-050403020100"}, {"minMemory", 64}, {"maxMemory", 512}};
}

// A failed ASSERT here only returns from this helper; the calling test goes on and fails later.
void install_pack(test::IpcClient& ipc, const LaunchWorld& world) {
    auto dest = (world.data / "downloads" / "pack.zip").string();
    auto downloaded = ipc.call("download_file", {{"url", world.mirror.base_url() + "/packs/pack.zip"}, {"destPath", dest}});
    ASSERT_TRUE(downloaded.contains("ok")) << downloaded.dump();
    // instanceId "pack" names the folder under instances that the launches use.
    auto extracted = ipc.call("extract_zip", {{"zipPath", dest}, {"instanceId", "pack"}});
    ASSERT_TRUE(extracted.contains("ok")) << extracted.dump();
}

// The lines from the index on, and the game's output among them.
struct Run {
    // lines holds every IPC line from the launch on; output and progress hold the payloads of
    // minecraft-output and launch-progress events, in arrival order.
    std::vector<json> lines;
    json answer;
    Lines output;
    std::vector<json> progress;
    std::vector<json> events(const std::string& name) const {
        std::vector<json> out;
        for (const auto& l : lines)
            if (l.value("event", "") == name) out.push_back(l);
        return out;
    }
    bool has_output(const std::string& line) const {
        return std::find(output.begin(), output.end(), line) != output.end();
    }
};

// Launches, waits for the game's exit and for the log tailer's last line, and answers what was seen.
Run launch_and_watch(test::IpcClient& ipc, const json& params) {
    // Lines from earlier calls, including a previous launch, lie before this index and are left
    // out of the Run.
    std::size_t first = ipc.lines().size();
    Run run;
    // The long timeout covers runtime download, the installer run and the game start before the
    // answer comes.
    run.answer = ipc.call("launch_minecraft", {{"params", params}}, std::chrono::seconds(180));
    if (run.answer.contains("ok")) {
        // Looks only at lines from first on; a null payload matches any payload of the event.
        auto seen_since_first = [&](const std::string& event, const json& payload) {
            const auto& lines = ipc.lines();
            return std::any_of(lines.begin() + static_cast<long>(first), lines.end(), [&](const json& l) {
                return l.value("event", "") == event && (payload.is_null() || l["payload"] == payload);
            });
        };
        // "LOG second" comes from the tailer's last pass, 400 ms after the exit.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Stops once both the exit and "LOG second" are seen, or after 60 seconds; a failed launch
        // answer skips the wait.
        while (!(seen_since_first("minecraft-exit", nullptr) && seen_since_first("minecraft-output", "LOG second")) &&
               std::chrono::steady_clock::now() < deadline) {
            try {
                // Waits up to 2 seconds for one more output event than already seen, so each pass
                // ends on new output or a timeout.
                ipc.wait_event("minecraft-output", ipc.events("minecraft-output").size() + 1, std::chrono::seconds(2));
            } catch (const std::exception&) {
                // No new output within the slice: look again until the deadline.
            }
        }
    }
    // Sliced even when the launch answered an error, so the Run still shows what was emitted.
    run.lines.assign(ipc.lines().begin() + static_cast<long>(first), ipc.lines().end());
    for (const auto& l : run.lines) {
        if (l.value("event", "") == "minecraft-output") run.output.push_back(l["payload"]);
        if (l.value("event", "") == "launch-progress") run.progress.push_back(l["payload"]);
    }
    return run;
}

// Returns lines.size() when nothing matches.
std::size_t index_of(const std::vector<json>& lines, const std::function<bool(const json&)>& match) {
    auto it = std::find_if(lines.begin(), lines.end(), match);
    return static_cast<std::size_t>(it - lines.begin());
}

TEST(LaunchThroughIpc, InstallsProvisionsStartsAndWatchesTheGameThenReusesTheRuntime) {
    LaunchWorld world;
    test::IpcClient ipc(world.env());
    install_pack(ipc, world);

    auto run = launch_and_watch(ipc, launch_params("pack"));
    ASSERT_TRUE(run.answer.contains("ok")) << run.answer.dump();
    auto pid = run.answer["ok"]["pid"].get<std::uint32_t>();
    EXPECT_GT(pid, 0u);
    // The ok object holds only pid.
    EXPECT_EQ(run.answer["ok"].size(), 1u);

    // Progress first (Java from 2, the pipeline up to 98), then the start, then the answer.
    ASSERT_FALSE(run.progress.empty());
    EXPECT_EQ(run.progress.front()["message"], "Загрузка Java...");
    // The first event is indeterminate at 2 percent while Java is fetched.
    EXPECT_EQ(run.progress.front()["percent"], 2);
    EXPECT_EQ(run.progress.front()["indeterminate"], true);
    EXPECT_EQ(run.progress.back()["message"], "Запуск...");
    // In the last progress event every step reports done.
    for (const auto& step : run.progress.back()["steps"]) EXPECT_EQ(step["status"], "done") << step.dump();
    auto started = run.events("minecraft-started");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0]["payload"], pid);
    auto started_at = index_of(run.lines, [](const json& l) { return l.value("event", "") == "minecraft-started"; });
    // Matches the reply line carrying ok.pid; together with the index below this checks last
    // progress, then started, then answer.
    auto answered_at = index_of(run.lines, [](const json& l) { return l.contains("ok") && l["ok"].is_object() && l["ok"].contains("pid"); });
    auto last_progress = index_of(run.lines, [&](const json& l) { return l.value("payload", json()) == run.progress.back(); });
    EXPECT_LT(last_progress, started_at);
    EXPECT_LT(started_at, answered_at);

    // The game ran with the provisioned Java, the agent and its root, the marker, the pack's game folder.
    auto tolm = (world.data / "tolm" / "Tolm.jar").string();
    auto game_dir = (world.data / "instances" / "pack" / "minecraft").string();
    // The fake game prints AGENT, KEY, CWD, JVM and ARGS lines telling how it was started.
    EXPECT_TRUE(run.has_output("AGENT https://auth.quarn.test/authlib-injector"));
    EXPECT_TRUE(run.has_output("KEY " + launcher_key_marker()));
    EXPECT_TRUE(run.has_output("CWD " + game_dir));
    auto jvm = std::find_if(run.output.begin(), run.output.end(), [](const std::string& l) { return l.starts_with("JVM "); });
    ASSERT_NE(jvm, run.output.end());
    // Order checked: memory flags, jline flag, the agent extracted to data/tolm/Tolm.jar with the
    // auth URL, then legacyClassPath.file.
    EXPECT_TRUE(jvm->starts_with("JVM -Xms64M -Xmx512M -Dterminal.jline=false -javaagent:" + tolm +
                                 "=https://auth.quarn.test/authlib-injector -DlegacyClassPath.file="))
        << *jvm;
    auto args = std::find_if(run.output.begin(), run.output.end(), [](const std::string& l) { return l.starts_with("ARGS "); });
    ASSERT_NE(args, run.output.end());
    EXPECT_NE(args->find("--username Steve --version 1.20.1 --gameDir " + game_dir), std::string::npos) << *args;
    // The token is masked as "<token of N>" with N its length, here "<token of 23>".
    EXPECT_NE(args->find(fmt::format("--accessToken <token of {}>", std::string(kToken).size())), std::string::npos);
    // Covers partial writes, an empty line, a line holding the UTF-8 replacement character, an
    // unterminated last line, stderr, and both lines the tailer read from the log.
    for (const char* line : {"partial", "ab", "", "bad \xef\xbf\xbd byte", "after bad", "last line without end",
                             "ERR to stderr", "LOG first", "LOG second"})
        EXPECT_TRUE(run.has_output(line)) << line;
    auto exits = run.events("minecraft-exit");
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0]["payload"], 5);
    EXPECT_EQ(world.java_run_count(), 2u) << "the Forge installer and the game ran on the provisioned runtime";
    EXPECT_TRUE(fs::exists(world.data / "cache" / "installer-ran.txt"));
    // One manifest request shows the runtime was provisioned once.
    EXPECT_EQ(world.mirror.request_count(kRuntimeManifest), 1u);

    // The access token travels on the game's command line only, never in an event or an answer.
    for (const auto& line : ipc.lines()) EXPECT_EQ(line.dump().find(kToken), std::string::npos) << line.dump();

    // A second launch: no runtime request, the Java step done in the first event.
    auto second = launch_and_watch(ipc, launch_params("pack"));
    ASSERT_TRUE(second.answer.contains("ok")) << second.answer.dump();
    EXPECT_EQ(world.mirror.request_count(kRuntimeManifest), 1u);
    EXPECT_EQ(world.mirror.request_count("/runtime/bin/java"), 1u);
    ASSERT_FALSE(second.progress.empty());
    EXPECT_EQ(second.progress.front()["steps"][0]["status"], "done");
    EXPECT_EQ(second.progress.front()["steps"][0]["percent"], 100);
    EXPECT_NE(second.progress.front()["message"], "Загрузка Java...");
    EXPECT_EQ(world.java_run_count(), 4u);
    EXPECT_EQ(second.events("minecraft-exit").at(0)["payload"], 5);
}

TEST(LaunchThroughIpc, ARuntimeWhoseDownloadWasCutIsProvisionedAgain) {
    LaunchWorld world;
    // The cut applies to both the first request and the retry within one launch.
    world.mirror.cut_half(kRuntimeModules, 2);  // on the first try and on the retry of the same run
    test::IpcClient ipc(world.env());
    install_pack(ipc, world);

    // bin/java arrived but lib/modules did not: the runtime is not taken as ready, yet the launch runs the
    // runtime's own java, never whatever "java" the search path finds.
    auto first = launch_and_watch(ipc, launch_params("pack"));
    ASSERT_TRUE(first.answer.contains("ok")) << first.answer.dump();
    EXPECT_EQ(world.java_run_count(), 2u);
    // The game still started, so the launch ran the runtime's java although lib/modules never
    // arrived.
    EXPECT_FALSE(fs::exists(world.data / "java" / "lib" / "modules"));

    auto second = launch_and_watch(ipc, launch_params("pack"));
    ASSERT_TRUE(second.answer.contains("ok")) << second.answer.dump();
    // The manifest is fetched again; modules reach 3 requests, two cut plus one whole.
    EXPECT_EQ(world.mirror.request_count(kRuntimeManifest), 2u);
    EXPECT_EQ(world.mirror.request_count(kRuntimeModules), 3u);
    EXPECT_EQ(world.mirror.request_count("/runtime/bin/java"), 1u) << "the verified file is kept";
    // The first event again reports Java loading, so the runtime was not taken as ready.
    EXPECT_EQ(second.progress.front()["message"], "Загрузка Java...");
    EXPECT_TRUE(fs::exists(world.data / "java" / "lib" / "modules"));
    EXPECT_EQ(world.java_run_count(), 4u);
}

TEST(LaunchThroughIpc, FailuresAnswerTheirTexts) {
    LaunchWorld world;
    test::IpcClient ipc(world.env());
    // Expects an err answer and returns its text, or an empty string if there is none.
    auto error = [&](const json& args) {
        auto answer = ipc.call("launch_minecraft", args, std::chrono::seconds(120));
        EXPECT_TRUE(answer.contains("err")) << answer.dump();
        return answer.value("err", std::string());
    };
    // Overwrites or adds keys on the default params; a null value sets the key to JSON null.
    auto params = [](json changes) {
        json p = launch_params("pack");
        for (auto it = changes.begin(); it != changes.end(); ++it) p[it.key()] = it.value();
        return json{{"params", p}};
    };

    // An empty object has no params key.
    EXPECT_EQ(error(json::object()),
              "invalid args `params` for command `launch_minecraft`: command launch_minecraft missing required key params");
    // A seven-element array is one short of the eight positional fields.
    EXPECT_EQ(error({{"params", json::array({"pack", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr})}}),
              "invalid args `params` for command `launch_minecraft`: invalid length 7, expected struct LaunchParams with 8 elements");
    // ".." would name the data folder itself, which exists.
    for (const char* id : {"..", ".", "", "a\\b", "a/b", "/tmp", "c:x", "missing"})
        EXPECT_EQ(error(params({{"instanceId", id}})), "Instance not installed") << id;

    // The instance folder exists, but its marker in instances-unfinished still makes the launch
    // answer not installed.
    fs::create_directories(world.data / "instances" / "pack");
    // an extraction that never completed installed nothing
    test::write_file(world.data / "instances-unfinished" / "pack", "");
    EXPECT_EQ(error(params({})), "Instance not installed");
    fs::remove(world.data / "instances-unfinished" / "pack");
    // A null token, empty username, null uuid or malformed uuid all give this text.
    const std::string not_signed_in = "Не выполнена авторизация. Войдите в аккаунт в лаунчере.";
    EXPECT_EQ(error(params({{"accessToken", nullptr}})), not_signed_in);
    EXPECT_EQ(error(params({{"username", ""}})), not_signed_in);
    EXPECT_EQ(error(params({{"uuid", nullptr}})), not_signed_in);
    EXPECT_EQ(error(params({{"uuid", "00000000-1111"}})), not_signed_in);

    // With the agent gone from the current folder, the launch answers this text.
    fs::remove(world.cwd / "Tolm-2.6.3.jar");
    EXPECT_EQ(error(params({})), "Tolm-2.6.3.jar not found. Reinstall the launcher (the agent should be bundled).");
    // A folder in the agent's place passes the lookup but fails extraction.
    fs::create_directory(world.cwd / "Tolm-2.6.3.jar");
    EXPECT_TRUE(error(params({})).starts_with("Failed to extract Tolm agent: "));
    // None of these reached the tracker.
    EXPECT_TRUE(ipc.events("launch-progress").empty());
    fs::remove(world.cwd / "Tolm-2.6.3.jar");
    fs::copy_file(test::fake_agent_jar(), world.cwd / "Tolm-2.6.3.jar");

    // A Java program that runs the Forge installer and is gone by the time the game starts.
    install_pack(ipc, world);
    // The script deletes itself on its first run, so the installer runs but the game's start fails
    // with the system error text.
    auto vanishing = world.scratch / "vanishing-java";
    test::write_file(vanishing, fmt::format("#!/bin/sh\nrm -f \"$0\"\nexec '{}' \"$@\"\n", test::jdk_java().string()));
    fs::permissions(vanishing, fs::perms::owner_all);
    EXPECT_EQ(error(params({{"javaPath", vanishing.string()}})), "Failed to start Java: No such file or directory");
    EXPECT_TRUE(ipc.events("minecraft-started").empty());
    // With a Java path given, the runtime is never looked at and step 0 stays pending.
    EXPECT_EQ(world.mirror.request_count(kRuntimeManifest), 0u);
    auto progress = ipc.events("launch-progress");
    ASSERT_FALSE(progress.empty());
    for (const auto& payload : progress) EXPECT_EQ(payload["steps"][0]["status"], "pending");
}

}  // namespace
}  // namespace quarn
