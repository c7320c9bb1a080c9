/*
 * Tests how the launch command is assembled. `substitute_launch_arg` and `substitute_jvm_arg`
 * expand `${...}` placeholders in one argument and return nullopt when the argument is to be
 * dropped. `classpath_file_text` joins classpath entries into the text of classpath.txt. The
 * fixture builds an `InstalledGame` from the test install request and passes it to
 * `build_game_command`. The tests then check the JVM and game argument lists, the chosen game
 * folder, the classpath file written under the cache and the single progress event. APPDATA points
 * at a temporary folder, so every cache path lands inside it.
 */
#include "launcher/launch/game_command.hpp"

#include <gtest/gtest.h>

#include "launcher/install/cache_folders.hpp"
#include "launcher/install/game_classpath.hpp"
#include "launcher/install/natives.hpp"
#include "install_request.hpp"
#include "recording_shell.hpp"
#include "temp_dir.hpp"

namespace quarn {
namespace {

using test::ScopedEnv;
using test::TempDir;

// Positional values as the rows below read them: username, version name, game directory, assets
// root, asset index name, uuid and access token.
const LaunchArgValues kValues{"Steve", "1.20.1", "/g/dir", "/a/dir", "5", "uuid-1", "tok"};

TEST(LaunchArgSubstitution, Placeholders) {
    struct Row {
        const char* argument;
        std::optional<std::string> result;
    };
    // Text without placeholders passes unchanged, and a placeholder used twice is replaced both
    // times. User type, version type and user properties come out as "mojang", "release" and "{}"
    // without any field of `kValues`. An empty argument, an unknown name such as `${clientid}` and
    // a `${` with no closing brace all give nullopt, which drops the argument.
    const Row rows[] = {
        {"--launchTarget", "--launchTarget"},
        {"${auth_player_name}", "Steve"},
        {"${version_name}/${game_directory}/${assets_root}", "1.20.1//g/dir//a/dir"},
        {"${assets_index_name}:${auth_uuid}:${auth_access_token}", "5:uuid-1:tok"},
        {"${user_type}-${version_type}-${user_properties}", "mojang-release-{}"},
        {"${auth_player_name}${auth_player_name}", "SteveSteve"},
        {"", std::nullopt},
        {"${clientid}", std::nullopt},
        {"x=${auth_xuid}", std::nullopt},
        {"${unterminated", std::nullopt},
    };
    // Each row's argument is streamed into the failure message, so a failing row names itself.
    for (const auto& row : rows) EXPECT_EQ(substitute_launch_arg(row.argument, kValues), row.result) << row.argument;

    // A value put in by an earlier replacement meets the later ones.
    LaunchArgValues tricky = kValues;
    // Replacements run one after another over the growing text. `${auth_player_name}` first
    // becomes "${version_name}", and a later step turns that into "1.20.1". Likewise an unknown
    // "${nope}" brought in by a value still makes the whole argument nullopt.
    tricky.username = "${version_name}";
    EXPECT_EQ(substitute_launch_arg("${auth_player_name}", tricky), "1.20.1");
    tricky.username = "${nope}";
    EXPECT_EQ(substitute_launch_arg("${auth_player_name}", tricky), std::nullopt);
}

TEST(JvmArgSubstitution, PlaceholdersAndIgnoreList) {
    // Positional: natives directory "/n", library directory "/lib", version name, and a classpath
    // that is already joined.
    const JvmArgValues values{"/n", "/lib", "1.20.1", "/lib/a.jar;/lib/b.jar"};
    struct Row {
        const char* argument;
        std::optional<std::string> result;
    };
    // The ignore-list suffix ",client-,srg,extra,universal" is added only when the argument begins
    // with -DignoreList=, even when the list is empty. Placeholders inside it are expanded first,
    // so "x,${version_name}.jar" becomes "x,1.20.1.jar,…". Game-only placeholders such as
    // `${auth_player_name}` are unknown here and drop the argument. Unlike a launch argument, an
    // empty JVM argument is kept as "".
    const Row rows[] = {
        {"-Djava.library.path=${natives_directory}", "-Djava.library.path=/n"},
        {"${library_directory}/x.jar${classpath_separator}${library_directory}/y.jar", "/lib/x.jar;/lib/y.jar"},
        {"-cp=${classpath}", "-cp=/lib/a.jar;/lib/b.jar"},
        {"-DignoreList=a,b", "-DignoreList=a,b,client-,srg,extra,universal"},
        {"-DignoreList=", "-DignoreList=,client-,srg,extra,universal"},
        {"-DignoreList=x,${version_name}.jar", "-DignoreList=x,1.20.1.jar,client-,srg,extra,universal"},
        {"-Dfoo -DignoreList=a", "-Dfoo -DignoreList=a"},  // only a leading -DignoreList= gets the suffix
        {"${auth_player_name}", std::nullopt},
        {"-Dx=${unknown}", std::nullopt},
        {"", ""},  // an empty JVM argument is not dropped
    };
    for (const auto& row : rows)
        EXPECT_EQ(substitute_jvm_arg(row.argument, values, kWindowsGamePlatform), row.result) << row.argument;
    // The separator follows the platform: ';' for Windows in the rows above, ':' for Linux.
    EXPECT_EQ(substitute_jvm_arg("a${classpath_separator}b", values, kLinuxGamePlatform), "a:b");
}

TEST(GameCommandRules, ClasspathText) {
    // Entries are separated by CR LF with nothing after the last one, so an empty list gives empty
    // text.
    EXPECT_EQ(classpath_file_text({"A", "B", "C"}), "A\r\nB\r\nC");
    EXPECT_EQ(classpath_file_text({}), "");
}

// Members are initialised in declaration order, and that order matters. `data` must exist before
// APPDATA is pointed at it, and `root` must be set before the request is built from it and the
// recording shell.
struct GameCommandFixture : ::testing::Test {
    TempDir data;
    ScopedEnv appdata{"APPDATA", data.path().c_str()};
    std::shared_ptr<test::RecordingShell> shell = std::make_shared<test::RecordingShell>();
    std::vector<std::filesystem::path> game_libs, forge_libs;
    std::filesystem::path root = data.path() / ".quarn_launcher";
    InstallRequest request = test::pack_install_request(root, shell);

    // The instance folder is created up front, so tests can add a "minecraft" folder inside it
    // before building.
    GameCommandFixture() { std::filesystem::create_directories(request.instance_dir); }

    // Mirrors the result of an install. The classpath comes from both library lists, the natives
    // folder from the version, the asset index is "5" and the main class comes from the Forge
    // document. The build targets Linux, so classpath separators come out as ':'.
    GameCommand build(const json& forge) {
        InstalledGame game;
        game.minecraft_version = request.minecraft_version;
        game.forge_version = request.forge_version;
        game.instance_dir = request.instance_dir;
        game.forge_document = forge;
        game.classpath = installed_classpath(game_libs, forge_libs, request.minecraft_version, request.forge_version);
        game.natives_dir = natives_folder(request.minecraft_version);
        game.asset_index = "5";
        game.main_class = forge_main_class(forge);
        return build_game_command(game, test::pack_account(), *request.tracker, kLinuxGamePlatform);
    }
};

TEST_F(GameCommandFixture, WithoutForgeArgumentsOnlyTheFixedItems) {
    // A numeric mainClass is not used, so the default main class stands. With no "arguments"
    // member, only the fixed items are produced.
    auto result = build(json::parse(R"({"mainClass":7})"));
    EXPECT_EQ(result.main_class, kDefaultMainClass);
    EXPECT_EQ(result.game_dir, request.instance_dir);
    const std::string cache = (root / "cache").string();
    EXPECT_EQ(result.jvm_args, (std::vector<std::string>{"-DlegacyClassPath.file=" + cache + "/classpath.txt",
                                                          "-Djava.library.path=" + cache + "/natives/1.20.1"}));
    // Nine fixed option/value pairs make 18 items. The later test counts on this number.
    EXPECT_EQ(result.game_args,
              (std::vector<std::string>{"--username", "Steve", "--version", "1.20.1", "--gameDir",
                                        request.instance_dir.string(), "--assetsDir", cache + "/assets", "--assetIndex",
                                        "5", "--uuid", test::pack_account().uuid, "--accessToken", "secret-token", "--userType", "mojang",
                                        "--versionType", "release"}));
    // Even with both library lists empty, classpath.txt is written, with empty content.
    EXPECT_EQ(test::read_file(root / "cache/classpath.txt"), "");
    auto events = shell->events();
    // The build reports exactly one progress event, at 98 percent.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].json()["message"], "Запуск...");
    EXPECT_EQ(events[0].json()["percent"], 98);
}

TEST_F(GameCommandFixture, ClasspathListsBothDocumentsThenExistingForgeJars) {
    // dup.jar appears in both lists and is expected twice in the classpath, so entries are not
    // de-duplicated.
    game_libs = {"/l/a.jar", "/l/dup.jar"};
    forge_libs = {"/l/dup.jar", "/l/f.jar"};
    // Only the candidates at indexes 1 and 3 are created. The expected classpath lists just those
    // two, after both documents' libraries, so absent candidates are left out.
    const auto jars = forge_client_jars(root / "cache/libraries", "1.20.1", "47.2.0");
    test::write_file(jars[1], "srg");
    test::write_file(jars[3], "client");
    // An earlier, longer classpath is replaced whole.
    test::write_file(root / "cache/classpath.txt", std::string(5000, 'x'));
    // When this folder exists, `result.game_dir` becomes it; in the previous test it is absent and
    // the instance folder is used.
    std::filesystem::create_directories(request.instance_dir / "minecraft");

    // The number 5 and `${weird}` in "jvm" are dropped. In "game", `${quickPlayPath}`, null and ""
    // are dropped; `--quickPlayPath` itself stays.
    auto forge = json::parse(R"({"mainClass":"cpw.Main","arguments":{
        "jvm":["-p","${library_directory}/x.jar${classpath_separator}${library_directory}/y.jar",5,"-cp","${classpath}",
               "-DignoreList=a","${weird}"],
        "game":["--launchTarget","forgeclient","--quickPlayPath","${quickPlayPath}","--dir","${game_directory}",null,""]}})");
    auto result = build(forge);

    const std::vector<std::string> entries = {"/l/a.jar", "/l/dup.jar", "/l/dup.jar", "/l/f.jar", jars[1].string(),
                                              jars[3].string()};
    EXPECT_EQ(test::read_file(root / "cache/classpath.txt"), classpath_file_text(entries));
    const std::string libs = (root / "cache/libraries").string();
    // The first two JVM items are the fixed pair checked in the previous test and are skipped
    // here. The Forge items follow, with `${library_directory}` expanded and ':' as the Linux
    // separator.
    EXPECT_EQ(std::vector<std::string>(result.jvm_args.begin() + 2, result.jvm_args.end()),
              (std::vector<std::string>{"-p", libs + "/x.jar:" + libs + "/y.jar", "-cp",
                                        kLinuxGamePlatform.join_classpath(entries),
                                        "-DignoreList=a,client-,srg,extra,universal"}));
    const auto game_dir = (request.instance_dir / "minecraft").string();
    EXPECT_EQ(result.game_dir, request.instance_dir / "minecraft");
    // Guards the slice below and the access at index 5.
    ASSERT_GE(result.game_args.size(), 6u);
    // The option before an unknown placeholder stays; the placeholder's element goes.
    EXPECT_EQ(std::vector<std::string>(result.game_args.begin(), result.game_args.begin() + 5),
              (std::vector<std::string>{"--launchTarget", "forgeclient", "--quickPlayPath", "--dir", game_dir}));
    // The five kept Forge game items come before the 18 fixed ones, so index 5 holds "--username"
    // and the total is 23.
    EXPECT_EQ(result.game_args[5], "--username");
    EXPECT_EQ(result.game_args.size(), 5u + 18u);
}

}  // namespace
}  // namespace quarn
