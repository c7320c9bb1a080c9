// extract_zip, delete_file and the opener commands, seen as the page sees them.
#include <gtest/gtest.h>

#include "data_env.hpp"
#include "ipc_client.hpp"
#include "zip_maker.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::read_file;
using test::write_file;

// Each test starts a quarn-ipc child whose APPDATA and XDG_CONFIG_HOME point into its own TempDir.
// temp is data/temp written as the page writes it, with backslashes and a trailing one, and
// instance is where instance pack lives.
struct PageCommands : ::testing::Test {
    test::DataEnv env;
    test::IpcClient ipc{env.ipc_env()};
    std::string temp = env.data().string() + "\\temp\\";
    fs::path instance = env.data() / "instances" / "pack";
};

// Unpacking answers the instance folder, adds to what is already there and removes the archive.
TEST_F(PageCommands, ExtractZipUnpacksIntoTheInstanceAndRemovesTheArchive) {
    fs::create_directories(env.data() / "temp");
    auto zip = test::make_zip(env.data() / "temp" / "pack.zip",
                              {{"mmc-pack.json", "{}"}, {"minecraft/mods/a.jar", "jar"}});
    write_file(instance / "minecraft" / "options.txt", "mine");
    auto answer = ipc.call("extract_zip", {{"zipPath", temp + "pack.zip"}, {"instanceId", "pack"}});
    EXPECT_EQ(answer["ok"], instance.string());
    EXPECT_EQ(read_file(instance / "minecraft" / "mods" / "a.jar"), "jar");
    EXPECT_EQ(read_file(instance / "minecraft" / "options.txt"), "mine");  // nothing removed first
    EXPECT_FALSE(fs::exists(zip));
}

// Each failing extraction keeps its archive: a missing file, an entry climbing out with ../../,
// data that is not a zip, an id of .., and an archive outside the data folder.
TEST_F(PageCommands, ExtractZipFailuresKeepTheArchive) {
    EXPECT_EQ(ipc.call("extract_zip", {{"zipPath", temp + "none.zip"}, {"instanceId", "pack"}})["err"],
              "File not found: " + temp + "none.zip");
    EXPECT_FALSE(fs::exists(instance));

    // From instances/pack, ../../evil.txt would land at data/evil.txt, which must not appear.
    auto slip = test::make_zip(env.data() / "temp" / "slip.zip", {{"ok.txt", "1"}, {"../../evil.txt", "x"}});
    EXPECT_EQ(ipc.call("extract_zip", {{"zipPath", temp + "slip.zip"}, {"instanceId", "pack"}})["err"],
              "Failed to extract ZIP: unsafe zip entry path");
    EXPECT_TRUE(fs::exists(slip));
    EXPECT_TRUE(fs::exists(instance / "ok.txt"));
    EXPECT_FALSE(fs::exists(env.data() / "evil.txt"));

    write_file(env.data() / "temp" / "junk.zip", "not a zip");
    EXPECT_EQ(ipc.call("extract_zip", {{"zipPath", temp + "junk.zip"}, {"instanceId", "pack"}})["err"],
              "Failed to extract ZIP: Not a zip archive");
    EXPECT_TRUE(fs::exists(env.data() / "temp" / "junk.zip"));

    // refused before anything is read or created
    EXPECT_EQ(ipc.call("extract_zip", {{"zipPath", temp + "junk.zip"}, {"instanceId", ".."}})["err"],
              "invalid instance id: ..");
    auto outside = test::make_zip(env.dir / "outside.zip", {{"x.txt", "x"}});
    EXPECT_EQ(ipc.call("extract_zip", {{"zipPath", outside.string()}, {"instanceId", "other"}})["err"],
              "path outside the launcher folder: " + outside.string());
    EXPECT_FALSE(fs::exists(env.data() / "instances" / "other"));
    EXPECT_TRUE(fs::exists(outside));
}

// delete_file answers null for a file and again once it is gone, unlinks a symlink, refuses a
// folder with the system's message and refuses anything outside the data folder.
TEST_F(PageCommands, DeleteFileRemovesOnlyFilesInsideTheDataFolder) {
    write_file(env.data() / "temp" / "a.zip", "x");
    write_file(env.dir / "outside.txt", "keep");
    fs::create_symlink(env.dir / "outside.txt", env.data() / "temp" / "link.zip");
    fs::create_directories(env.data() / "temp" / "folder");

    EXPECT_EQ(ipc.call("delete_file", {{"path", temp + "a.zip"}})["ok"], nullptr);
    EXPECT_FALSE(fs::exists(env.data() / "temp" / "a.zip"));
    EXPECT_EQ(ipc.call("delete_file", {{"path", temp + "a.zip"}})["ok"], nullptr);  // already gone
    EXPECT_EQ(ipc.call("delete_file", {{"path", temp + "link.zip"}})["ok"], nullptr);
    EXPECT_EQ(read_file(env.dir / "outside.txt"), "keep");  // the link went, not its target
    EXPECT_EQ(ipc.call("delete_file", {{"path", temp + "folder"}})["err"], "Permission denied");
    EXPECT_TRUE(fs::is_directory(env.data() / "temp" / "folder"));
    // An absolute outside path and a climb out of temp are both refused, with the path echoed as
    // sent.
    for (std::string path : {(env.dir / "outside.txt").string(), temp + "..\\..\\outside.txt"})
        EXPECT_EQ(ipc.call("delete_file", {{"path", path}})["err"], "path outside the launcher folder: " + path);
    EXPECT_EQ(read_file(env.dir / "outside.txt"), "keep");
}

// open_external answers null whether or not it opens anything; only the opener events at the end
// show what got through.
TEST_F(PageCommands, OpenersGetOnlyWhatTheRulesAllow) {
    // None of these reaches the opener: an upper-case scheme, other schemes, an empty text, and
    // http:/ with a single slash.
    for (const char* url : {"HTTPS://example.org", "ftp://example.org", "mailto:a@b", "file:///etc", "", "http:/"})
        EXPECT_EQ(ipc.call("open_external", {{"url", url}})["ok"], nullptr) << url;
    EXPECT_EQ(ipc.call("open_external", {{"url", "http://"}})["ok"], nullptr);
    EXPECT_EQ(ipc.call("open_external", {{"url", "https://quarn.example/a?b"}})["ok"], nullptr);

    // With no instance folder nothing is shown, yet the answer is still null.
    EXPECT_EQ(ipc.call("open_instance_folder", {{"instanceId", "pack"}})["ok"], nullptr);  // not installed
    fs::create_directories(instance / "minecraft");
    // Once instance/minecraft exists, the instance folder itself is shown, not minecraft.
    EXPECT_EQ(ipc.call("open_instance_folder", {{"instanceId", "pack"}})["ok"], nullptr);
    EXPECT_EQ(ipc.call("open_instance_folder", {{"instanceId", "a/b"}})["err"], "invalid instance id: a/b");

    fs::remove_all(env.data());
    EXPECT_EQ(ipc.call("open_launcher_folder")["ok"], nullptr);
    EXPECT_TRUE(fs::is_directory(env.data()));  // made on the way

    // The opener events in order: two URLs and two folders, and nothing for the refused URLs or
    // the missing instance.
    EXPECT_EQ(ipc.events("opener"),
              (std::vector<json>{{{"action", "open_url"}, {"target", "http://"}},
                                 {{"action", "open_url"}, {"target", "https://quarn.example/a?b"}},
                                 {{"action", "show_folder"}, {"target", instance.string()}},
                                 {{"action", "show_folder"}, {"target", env.data().string()}}}));
}

}  // namespace
}  // namespace quarn
