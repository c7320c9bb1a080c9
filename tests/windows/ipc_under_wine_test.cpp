// The Windows backend end to end: quarn-ipc.exe under wine against the loopback stack of fake servers, with
// the data folder under an %APPDATA% whose user name is Cyrillic. Built for Linux (it drives wine).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "ipc_client.hpp"
#include "piped_child.hpp"
#include "temp_dir.hpp"
#include "zip_maker.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A Linux path as wine's Windows programs see it (drive Z: is the Unix root).
std::string windows_path(const fs::path& path) {
    std::string text = "Z:" + path.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

// quarn-ipc.exe under wine in this test's prefix, with Russian system messages.
std::map<std::string, std::optional<std::string>> wine_env() {
    return {
        {"WINEPREFIX", QUARN_WINE_PREFIX},
        {"WINEDEBUG", "-all"},
        {"WINEDLLOVERRIDES", "mscoree,mshtml="},
        {"DISPLAY", std::nullopt},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"LOCPATH", QUARN_WINE_LOCALE},
        {"LANG", "ru_RU.UTF-8"},
        {"LC_ALL", "ru_RU.UTF-8"},
    };
}

// Wine sets APPDATA from its prefix's profile over the inherited value, so a command shell sets it first.
std::vector<std::string> wine_ipc_command(const fs::path& appdata) {
    return {QUARN_WINE, "cmd", "/c", "set APPDATA=" + windows_path(appdata) + "&& " + windows_path(QUARN_IPC_EXE)};
}

struct WineWorld {
    test::TempDir root;
    fs::path appdata = root / "users" / "Пётр" / "AppData" / "Roaming";
    fs::path data = appdata / ".quarn_launcher";
    test::TestStack stack{QUARN_TEST_STACK, {"--windows-java", QUARN_FAKE_JAVA_EXE, "--assets", "12"}};

    WineWorld() { fs::create_directories(appdata); }

    std::map<std::string, std::optional<std::string>> env() const {
        auto env = wine_env();
        env["FAKE_GAME_EXIT"] = "7";
        for (const auto& [name, value] : stack.info["env"].items()) env[name] = value.get<std::string>();
        env["QUARN_RESOURCE_DIR"] = windows_path(stack.info["env"]["QUARN_RESOURCE_DIR"].get<std::string>());
        return env;
    }

    std::vector<std::string> command() const { return wine_ipc_command(appdata); }
};

std::string ok_text(const json& answer) {
    if (!answer.contains("ok")) throw std::runtime_error(answer.dump());
    return answer["ok"].is_string() ? answer["ok"].get<std::string>() : answer["ok"].dump();
}

// An answer of success without a value (not an error, which has no "ok").
void expect_done(const json& answer) { EXPECT_TRUE(answer.contains("ok") && answer["ok"].is_null()) << answer.dump(); }

std::size_t files_under(const fs::path& folder) {
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator(); ++it)
        n += it->is_regular_file();
    return n;
}

// The files of a folder, one a line, for failure messages.
std::string listing(const fs::path& folder) {
    std::string out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator(); ++it)
        out += fs::relative(it->path(), folder).string() + "\n";
    return out;
}

TEST(WindowsHost, WholeJourneyUnderWine) {
    WineWorld world;
    test::IpcClient ipc(world.env(), world.command());
    const auto timeout = std::chrono::seconds(120);

    // The data folder sits under the Cyrillic %APPDATA%.
    EXPECT_EQ(ok_text(ipc.call("get_launcher_dir")), windows_path(world.data));

    // Settings: the tokens leave the process protected by DPAPI and come back in the clear.
    const std::string token = "access-token-0123456789";
    json settings = {{"nickname", "Пётр"}, {"accessToken", token}, {"clientToken", "client-1"}};
    ASSERT_EQ(ipc.call("save_settings", {{"settings", settings}})["ok"], nullptr);
    std::string file = test::read_file(world.data / "settings.json");
    EXPECT_EQ(file.find(token), std::string::npos) << file;
    EXPECT_NE(file.find("\"nickname\": \"Пётр\""), std::string::npos) << file;
    json loaded = ipc.call("load_settings")["ok"];
    EXPECT_EQ(loaded["accessToken"], token);
    EXPECT_EQ(loaded["clientToken"], "client-1");

    // The pack archive: downloaded with progress, then extracted into the instance.
    const std::string pack = world.stack.info["pack_id"];
    const std::string config_url = world.stack.info["config_url"];
    std::string base = config_url.substr(0, config_url.rfind('/'));
    std::string dest = windows_path(world.data / "temp" / "pack.zip");
    ASSERT_EQ(ipc.call("download_file", {{"url", base + "/packs/" + pack + ".zip"}, {"destPath", dest}}, timeout)["ok"],
              dest);
    EXPECT_FALSE(ipc.events("download-progress").empty());
    ASSERT_EQ(ipc.call("extract_zip", {{"zipPath", dest}, {"instanceId", pack}}, timeout)["ok"],
              windows_path(world.data / "instances" / pack));
    fs::path game = world.data / "instances" / pack / "minecraft";
    EXPECT_EQ(test::read_file(game / "options.txt"), "lang:ru_ru\n");

    // Sign-in against the authentication server.
    const json account = world.stack.info["account"];
    json auth = ipc.call("authenticate", {{"username", account["username"]}, {"password", account["password"]}}, timeout);
    ASSERT_TRUE(auth.contains("ok")) << auth.dump();
    EXPECT_EQ(auth["ok"]["selectedProfile"]["name"], account["name"]);

    // A full install and a launch: the game's output and exit come back as events.
    json params = {{"instanceId", pack},
                   {"username", account["name"]},
                   {"accessToken", auth["ok"]["accessToken"]},
                   {"uuid", auth["ok"]["selectedProfile"]["id"]},
                   {"minMemory", 64},
                   {"maxMemory", 512}};
    json launched = ipc.call("launch_minecraft", {{"params", params}}, std::chrono::seconds(300));
    ASSERT_TRUE(launched.contains("ok")) << launched.dump() << "\n" << listing(world.data);
    ipc.wait_event("minecraft-exit", 1, timeout);
    EXPECT_EQ(ipc.events("minecraft-exit").at(0), 7);
    // The last piece of output may follow the exit event.
    auto output_has = [&](const std::string& line) {
        auto lines = ipc.events("minecraft-output");
        return std::find(lines.begin(), lines.end(), json(line)) != lines.end();
    };
    for (int i = 0; i < 20 && !(output_has("last line without end") && output_has("LOG second")); ++i)
        ipc.wait_event("minecraft-output", ipc.events("minecraft-output").size() + 1, timeout);
    EXPECT_EQ(ipc.events("minecraft-started").at(0), launched["ok"]["pid"]);
    std::vector<std::string> output;
    for (const auto& line : ipc.events("minecraft-output")) output.push_back(line.get<std::string>());
    auto has = [&](const std::string& prefix) {
        return std::any_of(output.begin(), output.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    EXPECT_TRUE(has("MAIN FakeGame")) << testing::PrintToString(output);
    EXPECT_TRUE(has("KEY QuarnCraft-LaunchKey1")) << testing::PrintToString(output);
    EXPECT_TRUE(has("CWD " + windows_path(game))) << testing::PrintToString(output);
    EXPECT_TRUE(has("ERR to stderr")) << testing::PrintToString(output);
    EXPECT_TRUE(has("last line without end")) << testing::PrintToString(output);
    // The tailer's lines: the game wrote its log within the launch's own second.
    EXPECT_TRUE(has("LOG first")) << testing::PrintToString(output);
    EXPECT_TRUE(has("LOG second")) << testing::PrintToString(output);
    // The Windows class path separator, and the agent with the authentication server's agent root.
    auto jvm = std::find_if(output.begin(), output.end(), [](const std::string& l) { return l.rfind("JVM", 0) == 0; });
    ASSERT_NE(jvm, output.end());
    EXPECT_NE(jvm->find(".jar;"), std::string::npos) << *jvm;
    EXPECT_TRUE(has("AGENT " + world.stack.info["env"]["QUARN_AUTH_SERVER"].get<std::string>()))
        << testing::PrintToString(output);

    fs::path cache = world.data / "cache";
    EXPECT_TRUE(fs::exists(cache / "installer-ran.txt"));
    EXPECT_GT(files_under(cache / "libraries"), 3u);
    EXPECT_TRUE(fs::exists(cache / "libraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-windows.jar"));
    EXPECT_GE(files_under(cache / "assets" / "objects"), 12u);
    EXPECT_GT(files_under(cache / "versions"), 0u);
    EXPECT_GT(files_under(world.data / "java"), 0u);

    // A backup, a lost file, and the restore that brings it back.
    json backed_up = ipc.call("backup_instance", {{"instanceId", pack}}, timeout);
    ASSERT_TRUE(backed_up.contains("ok")) << backed_up.dump();
    EXPECT_GE(backed_up["ok"].get<int>(), 3) << "options.txt, config, launcher.key and the game's logs";
    fs::remove(game / "options.txt");
    json restored = ipc.call("restore_backup", {{"instanceId", pack}}, timeout);
    EXPECT_EQ(restored, (json{{"id", restored["id"]}, {"ok", backed_up["ok"]}}));
    EXPECT_EQ(test::read_file(game / "options.txt"), "lang:ru_ru\n");

    ipc.close_input();
    EXPECT_EQ(ipc.wait_exit(timeout), 0);
}

// A data folder and instance files beyond 260 characters, which a default Windows refuses unless each call
// carries the long-path form. Wine accepts them either way, so this run shows that every step reaches the
// system with a path it takes and answers the page plain paths; the refusal itself only a real Windows shows.
TEST(WindowsHost, PathsBeyond260CharactersInstallStoreListBackUpRestoreAndGo) {
    test::TempDir root;
    const fs::path appdata = root / "users" / std::string(150, 'u') / std::string(100, 'v') / "AppData" / "Roaming";
    const fs::path data = appdata / ".quarn_launcher";
    const std::string pack = "deep-pack";
    const fs::path instance = data / "instances" / pack;
    const std::string world_name = "Мир " + std::string(60, 'w'), region = std::string(40, 'r') + ".mca";
    const fs::path level = instance / "minecraft" / "saves" / world_name / "region" / std::string(50, 'd') / region;
    ASSERT_GT(windows_path(data).size(), 260u) << "every path the launcher uses is long";
    fs::create_directories(data / "temp");
    const std::string inner = "minecraft/saves/" + world_name + "/region/" + std::string(50, 'd') + "/";
    test::make_zip(data / "temp" / "pack.zip", {{"minecraft/options.txt", "lang:ru_ru\n"},
                                                 {inner, ""},
                                                 {inner + region, "chunk"},
                                                 {"minecraft/saves/" + world_name + "/" + std::string(150, 'e') + "/", ""}});

    test::IpcClient ipc(wine_env(), wine_ipc_command(appdata));
    const auto timeout = std::chrono::seconds(60);
    json extracted =
        ipc.call("extract_zip", {{"zipPath", windows_path(data / "temp" / "pack.zip")}, {"instanceId", pack}}, timeout);
    ASSERT_EQ(extracted["ok"], windows_path(instance)) << extracted.dump() << "\n" << listing(data);
    EXPECT_EQ(test::read_file(level), "chunk");
    EXPECT_TRUE(fs::is_directory(instance / "minecraft" / "saves" / world_name / std::string(150, 'e')));
    EXPECT_FALSE(fs::exists(data / "temp" / "pack.zip")) << "the archive goes once extracted";

    // The stores of the data folder: the settings, and the record of versions under its lock.
    expect_done(ipc.call("save_settings", {{"settings", {{"nickname", "Пётр"}}}}));
    EXPECT_EQ(ipc.call("load_settings")["ok"]["nickname"], "Пётр");
    expect_done(ipc.call("set_installed_version", {{"instanceId", pack}, {"version", "1.2.0"}}));
    EXPECT_EQ(ipc.call("get_installed_version", {{"instanceId", pack}})["ok"], "1.2.0");

    json info = ipc.call("get_instance_info", {{"instanceId", pack}});
    EXPECT_EQ(info["ok"], (json{{"installed", true}, {"path", windows_path(instance)}})) << info.dump();
    json entries = ipc.call("list_instance_entries", {{"instanceId", pack}});
    EXPECT_EQ(entries["ok"], (json{{{"name", "saves"}, {"is_dir", true}}, {{"name", "options.txt"}, {"is_dir", false}}}))
        << entries.dump();

    // The backup copies the deep file; a restore brings it back once it is lost.
    json backed_up = ipc.call("backup_instance", {{"instanceId", pack}}, timeout);
    ASSERT_EQ(backed_up["ok"], 2) << backed_up.dump() << "\n" << listing(data);
    EXPECT_EQ(test::read_file(data / "backups" / pack / "saves" / world_name / "region" / std::string(50, 'd') / region),
              "chunk")
        << listing(data);
    fs::remove(level);
    json restored = ipc.call("restore_backup", {{"instanceId", pack}}, timeout);
    ASSERT_EQ(restored["ok"], 2) << restored.dump();
    EXPECT_EQ(test::read_file(level), "chunk");

    // A page path that long names the file as it does a short one, in the long-path form too.
    expect_done(ipc.call("delete_file", {{"path", windows_path(level)}}));
    EXPECT_FALSE(fs::exists(level));
    const fs::path options = instance / "minecraft" / "options.txt";
    expect_done(ipc.call("delete_file", {{"path", "\\\\?\\" + windows_path(options)}}));
    EXPECT_FALSE(fs::exists(options));

    // The whole deep instance goes; the backup stays.
    expect_done(ipc.call("delete_instance", {{"instanceId", pack}}, timeout));
    EXPECT_FALSE(fs::exists(instance)) << listing(instance);
    EXPECT_TRUE(fs::exists(data / "backups" / pack / "saves" / world_name));

    ipc.close_input();
    EXPECT_EQ(ipc.wait_exit(timeout), 0);
}

}  // namespace
}  // namespace quarn
