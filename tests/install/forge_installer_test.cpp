/*
 * Tests how the Forge installer step reads version.json out of a cached installer jar, which Forge
 * versions count as plain, the installer's download address and command line, and the text built
 * from the installer's exit. ScopedEnv points APPDATA at a temporary folder so the cache lives
 * there, and QUARN_FORGE_MAVEN sets the installer host for the scope of each test.
 */
#include <gtest/gtest.h>

#include "launcher/install/forge_installer.hpp"
#include "recording_shell.hpp"
#include "temp_dir.hpp"
#include "zip_maker.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

// The installer jar is already in the cache, so no request is made and only the jar's content decides.
TEST(ForgeVersionDocument, ReadFromTheCachedInstallerJar) {
    TempDir data, scratch;
    ScopedEnv appdata{"APPDATA", data.path().c_str()};
    ScopedEnv maven{"QUARN_FORGE_MAVEN", "http://127.0.0.1:9"};  // would fail loudly if anything were fetched
    // The cache path the reader looks in for Minecraft 1.20.1 with Forge 47.2.0; writing a jar
    // here lets each row decide what the reader finds.
    const fs::path jar = data.path() / ".quarn_launcher/cache/installers/1.20.1-47.2.0-installer.jar";
    auto tracker = std::make_shared<ProgressTracker>(std::make_shared<test::RecordingShell>(), launch_step_names());

    struct Row {
        const char* why;
        std::function<void()> make;
        std::string answer;  // the document as compact JSON, or the error text
    };
    // Returns a row action that writes a zip of the given entries at the jar path; entries are
    // copied into the action, the jar path is captured by reference.
    auto zip_with = [&](std::vector<test::ZipEntry> entries) {
        return [&, entries] {
            fs::create_directories(jar.parent_path());
            test::make_zip(jar, entries);
        };
    };
    // Only an entry named exactly version.json at the top level counts; the nested and differently
    // cased ones are passed over, and the output's keys come sorted.
    const Row rows[] = {
        {"the top-level entry", zip_with({{"data/version.json", "{}"}, {"version.json", R"({"mainClass":"m","id":1})"}}),
         R"({"id":1,"mainClass":"m"})"},
        {"no such entry", zip_with({{"Version.json", "{}"}, {"sub/version.json", "{}"}}), "specified file not found in archive"},
        {"not a zip archive", [&] { test::write_file(jar, "plain text, no archive"); },
         "invalid Zip archive: Not a zip archive"},
        {"not UTF-8", zip_with({{"version.json", "{\"a\":\"\xff\"}"}}), "stream did not contain valid UTF-8"},
        {"not JSON", zip_with({{"version.json", "{\"a\":"}}),
         "EOF while parsing a value at line 1 column 5"},
    };
    for (const auto& row : rows) {
        // Each row starts from no jar, so one row's archive never carries into the next.
        fs::remove(jar);
        row.make();
        auto document = read_forge_version_document("1.20.1", "47.2.0", *tracker);
        EXPECT_EQ(document ? to_json_text(*document) : document.error().text, row.answer) << row.why;
    }

    // A data checksum that fails is a read error, not a document.
    fs::remove(jar);
    test::make_zip(jar, {{"version.json", R"({"libraries":[]})", true, true}});
    // The replacement text has the same length, so the archive still parses and only the entry's
    // data checksum disagrees.
    test::patch_bytes(jar, R"({"libraries":[]})", R"({"libraries":[1])");
    auto damaged = read_forge_version_document("1.20.1", "47.2.0", *tracker);
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().text, "Invalid checksum");
    EXPECT_TRUE(tracker->steps()[4].status == StepStatus::pending);  // reading the document touches no step
}

TEST(ForgeInstallerRules, PlainVersionsAddressesAndExitTexts) {
    for (const char* good : {"47.2.0", "14.23.5.2860", "1.20.1-47.2.0", "x y"}) EXPECT_TRUE(is_plain_version(good)) << good;
    // Rejected: empty, dot-only names, either slash and a colon, each of which would let the
    // version reach outside a single file name.
    for (const char* bad : {"", ".", "..", "../47", "47/2", "47\\2", "C:47"}) EXPECT_FALSE(is_plain_version(bad)) << bad;
    // a NUL would cut the jar's file name short
    EXPECT_FALSE(is_plain_version(std::string_view("47.2.0\0x", 8)));

    ScopedEnv maven("QUARN_FORGE_MAVEN", "https://maven.example");
    EXPECT_EQ(forge_installer_url("1.20.1", "47.2.0"),
              "https://maven.example/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar");

    struct Row {
        std::optional<int> code;
        std::string err;
        std::string text;
    };
    // The code prints as Some(n) or None, then a newline and the error output; each invalid UTF-8
    // byte becomes U+FFFD, bytes EF BF BD. The smallest int is written as -2147483647 - 1 since
    // 2147483648 does not fit in int.
    const Row rows[] = {
        {1, "boom", "Forge installer exited code Some(1)\nboom"},
        {1, "", "Forge installer exited code Some(1)\n"},
        {-2147483647 - 1, "x\n", "Forge installer exited code Some(-2147483648)\nx\n"},
        {1, std::string("bad \xff\xfe end"), "Forge installer exited code Some(1)\nbad \xEF\xBF\xBD\xEF\xBF\xBD end"},
        {std::nullopt, "killed", "Forge installer exited code None\nkilled"},
    };
    for (const auto& row : rows) EXPECT_EQ(forge_exit_text(row.code, row.err), row.text);
}

TEST(ForgeInstallerRules, CommandLine) {
    test::TempDir data;
    ScopedEnv appdata("APPDATA", data.path().c_str());
    const auto jar = data.path() / ".quarn_launcher/cache/installers/1.20.1-47.2.0-installer.jar";
    // The installer runs as java -jar <jar> --installClient <cache folder>, the cache folder being
    // APPDATA/.quarn_launcher/cache.
    EXPECT_EQ(forge_installer_command("java", jar, kLinuxGamePlatform),
              (std::vector<std::string>{"java", "-jar", jar.string(), "--installClient",
                                        (data.path() / ".quarn_launcher/cache").string()}));
}

}  // namespace
}  // namespace quarn
