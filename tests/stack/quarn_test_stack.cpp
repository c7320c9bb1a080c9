// A whole world of fake servers on loopback, for the page's end-to-end runs, the real-window journeys and the
// demo: the remote configuration, a pack archive, Mojang's and Forge's servers (a game mirror whose Forge
// installer and game are small Java programs), a Java runtime whose java hands over to the machine's JDK, and
// the authentication server. Prints one JSON line with the settings that point the launcher here, then serves
// until its standard input closes.
//
//   quarn-test-stack [--assets N] [--asset-size BYTES] [--pack-mb MB] [--pace KBPS] [--launcher-version V]
//                    [--pack-version V] [--windows-java JAVA_EXE]
//
// --pack-mb adds that many megabytes of mods to the pack (made at start, different each run), and --pace lets
// every transfer of the mirror share one line of that many kilobytes a second: with both, the demo shows what a
// player on a real line sees. With --windows-java the mirror also serves the Windows runtime package, whose
// bin/java.exe is that file.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game_mirror.hpp"
#include "java_fixtures.hpp"
#include "platform/sha1.hpp"
#include "temp_dir.hpp"
#include "zip_maker.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace quarn::test;

namespace {

constexpr const char* kRuntimeManifest = "/v1/packages/71651340afda9fe593026fa7c56b1d9e2dbc1292/manifest.json";
constexpr const char* kWindowsRuntimeManifest = "/v1/packages/89ce85ccb518c62e18b4b58d63399ba2d9611426/manifest.json";
constexpr const char* kPackId = "quarn-valley";
constexpr const char* kFakeGameMaven = "com/quarn/stack/fakegame/1.0/fakegame-1.0.jar";

std::string arg_value(int argc, char** argv, const std::string& name, const std::string& fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (name == argv[i]) return argv[i + 1];
    return fallback;
}

// The Forge document of the mirror, made to start the fake game: its main class, its jar as a library, and
// a plain class path in place of the module path (the mirror's libraries are filler bytes, which Java would
// refuse as modules).
json fake_game_forge_document(GameMirror& mirror) {
    json doc = mirror.forge_document();
    std::string jar = read_file(fake_game_jar());
    mirror.put(GameMirror::maven_path(kFakeGameMaven), jar);
    doc["mainClass"] = "FakeGame";
    if (doc.contains("arguments") && doc["arguments"].contains("jvm")) doc["arguments"]["jvm"] = json::array({"-cp", "${classpath}"});
    doc["libraries"].push_back({{"name", "com.quarn.stack:fakegame:1.0"},
                                {"downloads",
                                 {{"artifact",
                                   {{"path", kFakeGameMaven},
                                    {"sha1", quarn::sha1_hex(jar)},
                                    {"size", jar.size()},
                                    {"url", mirror.base_url() + GameMirror::maven_path(kFakeGameMaven)}}}}}});
    return doc;
}

// A runtime package of one program, bin/<program>.
void serve_runtime(GameMirror& mirror, const char* manifest_path, const std::string& program, const std::string& bytes) {
    std::string url_path = "/runtime/bin/" + program;
    mirror.put(url_path, bytes);
    json files = {{"bin", {{"type", "directory"}}},
                  {"bin/" + program,
                   {{"type", "file"},
                    {"executable", true},
                    {"downloads",
                     {{"raw", {{"sha1", quarn::sha1_hex(bytes)}, {"size", bytes.size()}, {"url", mirror.base_url() + url_path}}}}}}}};
    mirror.put(manifest_path, json{{"files", files}}.dump());
}

// `megabytes` of mods in jars of a few megabytes each, random bytes stored as they are, so the archive is as big
// on the line as it says.
std::vector<ZipEntry> generated_mods(std::size_t megabytes) {
    std::vector<ZipEntry> mods;
    std::mt19937_64 random{std::random_device{}()};
    constexpr std::size_t kJar = 4 << 20;
    for (std::size_t left = megabytes << 20, i = 1; left > 0; ++i) {
        std::string bytes(std::min(left, kJar), '\0');
        for (std::size_t at = 0; at < bytes.size(); at += 8) {
            const std::uint64_t word = random();
            std::memcpy(bytes.data() + at, &word, std::min<std::size_t>(8, bytes.size() - at));
        }
        left -= bytes.size();
        ZipEntry jar{"minecraft/mods/quarn-content-" + std::to_string(i) + ".jar", std::move(bytes)};
        jar.stored = true;
        mods.push_back(std::move(jar));
    }
    return mods;
}

void serve_pack(GameMirror& mirror, const TempDir& dir, const std::string& game_version, const std::string& forge_version,
                std::size_t extra_megabytes) {
    json mmc = {{"components",
                 {{{"uid", "net.minecraft"}, {"version", game_version}, {"cachedName", "Minecraft"}},
                  {{"uid", "net.minecraftforge"}, {"version", forge_version}, {"cachedName", "Forge"}}}},
                {"formatVersion", 1}};
    std::vector<ZipEntry> entries = {{"mmc-pack.json", mmc.dump(4)},
                                     {"minecraft/options.txt", "lang:ru_ru\n"},
                                     {"minecraft/config/quarn.toml", "welcome = true\n"},
                                     {"minecraft/mods/quarn-core.jar", "not really a mod"}};
    for (auto& mod : generated_mods(extra_megabytes)) entries.push_back(std::move(mod));
    auto zip = make_zip(dir / "pack.zip", entries);
    mirror.put(std::string("/packs/") + kPackId + ".zip", read_file(zip));
}

void serve_config(GameMirror& mirror, const std::string& launcher_version, const std::string& pack_version) {
    std::string icons = QUARN_SOURCE_DIR "/icons/";
    std::string icon = read_file(icons + "128x128.png");
    for (const char* name : {"sidebar.png", "logo.png"}) mirror.put(std::string("/images/") + name, icon);
    // A landscape of layered hills for the content view's background.
    mirror.put("/images/banner.svg",
               "<svg xmlns='http://www.w3.org/2000/svg' width='1600' height='900' viewBox='0 0 1600 900'>"
               "<defs><linearGradient id='sky' x1='0' y1='0' x2='0' y2='1'><stop offset='0' stop-color='#1b2a3a'/>"
               "<stop offset='1' stop-color='#3d5a3a'/></linearGradient></defs>"
               "<rect width='1600' height='900' fill='url(#sky)'/>"
               "<path d='M0 620 Q300 470 620 600 T1250 560 T1600 600 V900 H0Z' fill='#2f4a2a'/>"
               "<path d='M0 720 Q400 600 800 710 T1600 690 V900 H0Z' fill='#243a20'/>"
               "<path d='M0 820 Q500 740 1000 810 T1600 800 V900 H0Z' fill='#1a2a17'/></svg>");
    std::string base = mirror.base_url();
    json config = {
        {"launcher_name", "Quarn Launcher"},
        {"launcher_version", launcher_version},
        {"launcher_download_url", base + "/updates/QuarnLauncherSetup.bin"},
        {"server_packs",
         {{{"id", kPackId},
           {"name", "Quarn Valley"},
           {"version", pack_version},
           {"download_url", base + "/packs/" + kPackId + ".zip"},
           {"modloader", "Forge"},
           {"mc_version", mirror.options().game_version},
           {"assets",
            {{"sidebar_icon", base + "/images/sidebar.png"},
             {"background_banner", base + "/images/banner.svg"},
             {"main_logo", base + "/images/logo.png"}}}}}},
        {"news", {{{"title", "Открытие сезона"}, {"description", "Новый мир уже ждёт"}, {"url", "https://quarncraft.test/news"}}}},
    };
    mirror.put("/config.json", config.dump());
}

// The authentication server runs as its own process; answers its port.
pid_t start_auth_server(const std::string& user, int* port) {
    int out[2];
    if (pipe(out) != 0) return -1;
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // Ends with the stack however the stack ends (kill -9 included); a stack gone before the tie was made
        // is not waited for.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
        // Node makes the pipes it inherits non-blocking; keep it off ours.
        int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, 0);
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        std::string script = QUARN_SOURCE_DIR "/tests/fixtures/stack/auth-server.mjs";
        execl(QUARN_NODE_PATH, "node", script.c_str(), "--user", user.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    *port = std::atoi(line.c_str());
    return pid;
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    GameMirror::Options options;
    options.asset_objects = std::stoul(arg_value(argc, argv, "--assets", "40"));
    options.asset_object_size = std::stoul(arg_value(argc, argv, "--asset-size", "64"));
    GameMirror mirror(options);
    mirror.set_forge_document(fake_game_forge_document(mirror));
    serve_runtime(mirror, kRuntimeManifest, "java", "#!/bin/sh\nexec '" + jdk_java().string() + "' \"$@\"\n");
    std::string windows_java = arg_value(argc, argv, "--windows-java", "");
    if (!windows_java.empty()) serve_runtime(mirror, kWindowsRuntimeManifest, "java.exe", read_file(windows_java));

    TempDir dir;
    serve_pack(mirror, dir, options.game_version, options.forge_version, std::stoul(arg_value(argc, argv, "--pack-mb", "0")));
    // Paced only once everything is in place: the stack's own set-up is not a transfer.
    mirror.set_pace(std::stoul(arg_value(argc, argv, "--pace", "0")) * 1024);
    serve_config(mirror, arg_value(argc, argv, "--launcher-version", "0.2.0"), arg_value(argc, argv, "--pack-version", "1.0.0"));

    // The agent the launcher ships beside its executable; quarn-ipc reads it from QUARN_RESOURCE_DIR.
    fs::path resources = dir / "resources";
    fs::create_directories(resources);
    fs::copy_file(fake_agent_jar(), resources / "Tolm-2.6.3.jar");

    const std::string username = "player@quarncraft.test", password = "correct horse", player = "Kestrel";
    int auth_port = 0;
    pid_t auth = start_auth_server(username + ":" + password + ":" + player, &auth_port);
    if (auth <= 0 || auth_port <= 0) {
        std::cerr << "quarn-test-stack: the authentication server did not start\n";
        return 1;
    }

    json env = mirror.host_env();
    env["QUARN_AUTH_SERVER"] = "http://127.0.0.1:" + std::to_string(auth_port);
    env["QUARN_CONFIG_URL"] = mirror.base_url() + "/config.json";
    env["QUARN_RESOURCE_DIR"] = resources.string();
    json info = {{"env", env},
                 {"config_url", mirror.base_url() + "/config.json"},
                 {"pack_id", kPackId},
                 {"account", {{"username", username}, {"password", password}, {"name", player}}}};
    std::cout << info.dump() << std::endl;

    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    kill(auth, SIGTERM);
    return 0;
}
