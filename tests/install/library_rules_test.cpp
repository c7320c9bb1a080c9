/*
 * Checks the pure rules of library installation, none of which needs a server. It covers how a
 * coordinate becomes a relative file path, which paths the guard keeps inside the libraries
 * folder, how an entry's disallow rule, name, download candidates and recorded hash and size are
 * read, how two library lists merge, and which entries the natives step keeps. It also pins the
 * per-platform values and the installer's version check, address, exit text and command line. Most
 * tests are row tables that stream each row's input into the failure message, and host or
 * data-folder variables are set through ScopedEnv before the calls that read them.
 */
#include <gtest/gtest.h>

#include "launcher/install/forge_installer.hpp"
#include "launcher/install/game_platform.hpp"
#include "launcher/install/libraries.hpp"
#include "lib/server_addresses.hpp"
#include "temp_dir.hpp"

namespace quarn {
namespace {

using test::ScopedEnv;

// Trace of "g.h:art:1.0:cls@zip": it splits at ':' into group g.h, artifact art, version 1.0 and
// the piece cls@zip. The group's dots become '/', and the piece splits at '@' into classifier cls
// and extension zip, giving g/h/art/1.0/art-1.0-cls.zip. An empty classifier drops the dash and an
// empty extension falls back to jar.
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

// The expected strings join with '/', matching the Linux host that the platform test pins as the
// running one.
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
    // Each coordinate must first yield a path, so a row marked false can only fail at the guard.
    // When the guard accepts, the result is libs, '/', and the relative path unchanged.
    for (const auto& row : rows) {
        auto relative = maven_path(row.coordinate);
        ASSERT_TRUE(relative) << row.coordinate;
        auto file = library_file_path(libs, *relative);
        EXPECT_EQ(file.has_value(), row.inside) << row.coordinate;
        if (file) {
            EXPECT_EQ(file->string(), libs.string() + "/" + *relative);
        }
    }
    // A relative path that starts with a backslash is refused as well, though it holds no "..".
    EXPECT_FALSE(library_file_path(libs, "\\x/y.jar"));
}

// One host is given with a trailing slash and one without; the candidates below still join with a
// single '/'.
TEST(LibraryEntries, DisallowNamesAndCandidates) {
    ScopedEnv libraries("QUARN_MOJANG_LIBRARIES", "https://libs.example/");
    ScopedEnv maven("QUARN_FORGE_MAVEN", "https://maven.example");

    // Only an object "rule" whose "action" is exactly the lower-case string "disallow" counts.
    // Other casing, an array, a non-string action, the plural key and a non-object entry all leave
    // the entry allowed.
    EXPECT_TRUE(library_disallowed(json::parse(R"({"rule":{"action":"disallow"}})")));
    for (const char* entry : {R"({"rule":{"action":"Disallow"}})", R"({"rule":[{"action":"disallow"}]})",
                              R"({"rule":{"action":1}})", R"({"rules":[{"action":"disallow"}]})", R"([1])"})
        EXPECT_FALSE(library_disallowed(json::parse(entry))) << entry;

    // A non-string name or a non-object entry gives the empty string, and that is what a failure
    // text would name.
    EXPECT_EQ(library_name(json::parse(R"({"name":"a:b:c"})")), "a:b:c");
    EXPECT_EQ(library_name(json::parse(R"({"name":5})")), "");
    EXPECT_EQ(library_name(json::parse("7")), "");

    using V = std::vector<std::string>;
    // The order is the entry's own "url" with its trailing slashes trimmed, then the library host,
    // then the maven host.
    EXPECT_EQ(library_url_candidates(json::parse(R"({"url":"https://own.example///"})"), "g/a.jar"),
              (V{"https://own.example/g/a.jar", "https://libs.example/g/a.jar", "https://maven.example/g/a.jar"}));
    // Trimming "/" or "" leaves an empty base, yet the own candidate is still listed, as
    // "/g/a.jar".
    EXPECT_EQ(library_url_candidates(json::parse(R"({"url":"/"})"), "g/a.jar").front(), "/g/a.jar");
    EXPECT_EQ(library_url_candidates(json::parse(R"({"url":""})"), "g/a.jar").front(), "/g/a.jar");
    // A non-string url adds no own candidate, leaving only the two hosts.
    EXPECT_EQ(library_url_candidates(json::parse(R"({"url":3})"), "g/a.jar"),
              (V{"https://libs.example/g/a.jar", "https://maven.example/g/a.jar"}));
}

// Hash and size come from whichever record's "path" equals the asked path: the artifact when no
// classifier is given, the named classifier otherwise. The hash keeps the case it was written in.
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
    // This record has no path that could match "x", and its size is negative, so neither field is
    // set.
    auto none = library_file_check(json::parse(R"({"name":"g:a:1","downloads":{"artifact":{"size":-1}}})"), "x");
    EXPECT_FALSE(none.sha1 || none.size);
}

TEST(LibraryEntries, MergeKeepsTheFirstPerName) {
    const std::vector<json> game = {json::parse(R"({"name":"a","from":"game"})"), json::parse(R"({"from":"g-noname"})"),
                                    json::parse(R"({"name":"b","from":"game"})")};
    const std::vector<json> forge = {json::parse(R"({"name":"b","from":"forge"})"), json::parse(R"({"name":7})"),
                                     json::parse(R"({"name":"c","from":"forge"})")};
    // Game entries come first, and maven entries follow only for names not yet seen, so "b" from
    // the second list is dropped. {"name":7} falls in with the nameless game entry, leaving a, the
    // nameless one, b and c.
    auto merged = merge_libraries_by_name(game, forge);
    ASSERT_EQ(merged.size(), 4u);
    EXPECT_EQ(merged[0]["from"], "game");
    EXPECT_EQ(merged[1]["from"], "g-noname");  // every entry without a string name collapses into the first
    EXPECT_EQ(merged[2]["from"], "game");
    EXPECT_EQ(merged[3]["from"], "forge");
}

// An entry is kept only when "natives" is an object holding the asked key and the entry is not
// disallowed. The value under that key may be of any type.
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

// slash_form turns backslashes into slashes only for Windows and leaves Linux text untouched.
// join_classpath uses ';' on Windows, ':' on Linux, and gives an empty string for an empty list.
// The host check compares addresses, so the running platform must be the Linux constant itself.
TEST(GamePlatformValues, WindowsAndLinux) {
    EXPECT_EQ(kWindowsGamePlatform.natives_key, "windows");
    EXPECT_EQ(kLinuxGamePlatform.natives_key, "linux");
    EXPECT_EQ(kWindowsGamePlatform.slash_form("C:\\Users\\player\\AppData\\Roaming\\.quarn_launcher\\cache"),
              "C:/Users/player/AppData/Roaming/.quarn_launcher/cache");
    EXPECT_EQ(kLinuxGamePlatform.slash_form("/home/p/dir\\with\\backslash"), "/home/p/dir\\with\\backslash");
    EXPECT_EQ(kWindowsGamePlatform.slash_form("C:\\a\\"), "C:/a/");  // nothing added or removed
    EXPECT_EQ(kWindowsGamePlatform.join_classpath({"A", "B", "C"}), "A;B;C");
    EXPECT_EQ(kLinuxGamePlatform.join_classpath({"A", "B", "C"}), "A:B:C");
    EXPECT_EQ(kLinuxGamePlatform.join_classpath({}), "");
    EXPECT_EQ(&host_game_platform(), &kLinuxGamePlatform);
}

TEST(ForgeInstallerRules, PlainVersionsAddressesAndExitTexts) {
    // A plain version may hold spaces and dashes, but not a slash, a backslash, a drive colon, or
    // a name made only of dots, since it ends up inside a file name.
    for (const char* good : {"47.2.0", "14.23.5.2860", "1.20.1-47.2.0", "x y"}) EXPECT_TRUE(is_plain_version(good)) << good;
    for (const char* bad : {"", ".", "..", "../47", "47/2", "47\\2", "C:47"}) EXPECT_FALSE(is_plain_version(bad)) << bad;
    // a NUL would cut the jar's file name short
    EXPECT_FALSE(is_plain_version(std::string_view("47.2.0\0x", 8)));

    // The address is the maven base, then net/minecraftforge/forge/<game>-<forge>/, then
    // forge-<game>-<forge>-installer.jar.
    ScopedEnv maven("QUARN_FORGE_MAVEN", "https://maven.example");
    EXPECT_EQ(forge_installer_url("1.20.1", "47.2.0"),
              "https://maven.example/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar");

    struct Row {
        std::optional<int> code;
        std::string err;
        std::string text;
    };
    // The text shows the exit code as Some(n), or None when there is no code, then a newline and
    // the error output unchanged. The smallest int is printed in full, and bytes that are not
    // valid UTF-8 come out replaced.
    const Row rows[] = {
        {1, "boom", "Forge installer exited code Some(1)\nboom"},
        {1, "", "Forge installer exited code Some(1)\n"},
        {-2147483647 - 1, "x\n", "Forge installer exited code Some(-2147483648)\nx\n"},
        {1, std::string("bad \xff\xfe end"), "Forge installer exited code Some(1)\nbad \xEF\xBF\xBD\xEF\xBF\xBD end"},
        {std::nullopt, "killed", "Forge installer exited code None\nkilled"},
    };
    for (const auto& row : rows) EXPECT_EQ(forge_exit_text(row.code, row.err), row.text);
}

// The command runs the jar with "-jar" and installs the client into the cache folder under
// APPDATA, which data points at a temporary folder.
TEST(ForgeInstallerRules, CommandLine) {
    test::TempDir data;
    ScopedEnv appdata("APPDATA", data.path().c_str());
    const auto jar = data.path() / ".quarn_launcher/cache/installers/1.20.1-47.2.0-installer.jar";
    EXPECT_EQ(forge_installer_command("java", jar, kLinuxGamePlatform),
              (std::vector<std::string>{"java", "-jar", jar.string(), "--installClient",
                                        (data.path() / ".quarn_launcher/cache").string()}));
}

}  // namespace
}  // namespace quarn
