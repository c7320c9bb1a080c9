// extract_zip, seen as the page sees it.
#include <gtest/gtest.h>

#include "page_commands.hpp"
#include "zip_maker.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using test::PageCommands;
using test::read_file;
using test::write_file;

// extract_zip unpacks into data/instances/<id> and answers that folder's path. It keeps files
// already there and deletes the archive once done.
TEST_F(PageCommands, ExtractZipUnpacksIntoTheInstanceAndRemovesTheArchive) {
    fs::create_directories(env.data() / "temp");
    auto zip = test::make_zip(env.data() / "temp" / "pack.zip",
                              {{"mmc-pack.json", "{}"}, {"minecraft/mods/a.jar", "jar"}});
    write_file(instance / "minecraft" / "options.txt", "mine");
    // temp is the page-style prefix of data/temp, ending in a backslash.
    auto answer = ipc.call("extract_zip", {{"zipPath", temp + "pack.zip"}, {"instanceId", "pack"}});
    EXPECT_EQ(answer["ok"], instance.string());
    EXPECT_EQ(read_file(instance / "minecraft" / "mods" / "a.jar"), "jar");
    EXPECT_EQ(read_file(instance / "minecraft" / "options.txt"), "mine");  // nothing removed first
    EXPECT_FALSE(fs::exists(zip));
}

// A missing archive, an entry that climbs out with ../../, and a file that is not a zip each fail
// with their own text, and each time the archive stays where it was.
TEST_F(PageCommands, ExtractZipFailuresKeepTheArchive) {
    EXPECT_EQ(ipc.call("extract_zip", {{"zipPath", temp + "none.zip"}, {"instanceId", "pack"}})["err"],
              "File not found: " + temp + "none.zip");
    EXPECT_FALSE(fs::exists(instance));

    // ok.txt comes before the unsafe entry, so extraction has already begun when that path is
    // refused.
    auto slip = test::make_zip(env.data() / "temp" / "slip.zip", {{"ok.txt", "1"}, {"../../evil.txt", "x"}});
    EXPECT_EQ(ipc.call("extract_zip", {{"zipPath", temp + "slip.zip"}, {"instanceId", "pack"}})["err"],
              "Failed to extract ZIP: unsafe zip entry path");
    EXPECT_TRUE(fs::exists(slip));
    EXPECT_FALSE(fs::exists(instance / "ok.txt"));  // what came out before goes with the failure
    EXPECT_FALSE(fs::exists(env.data() / "evil.txt"));

    write_file(env.data() / "temp" / "junk.zip", "not a zip");
    EXPECT_EQ(ipc.call("extract_zip", {{"zipPath", temp + "junk.zip"}, {"instanceId", "pack"}})["err"],
              "Failed to extract ZIP: Not a zip archive");
    EXPECT_TRUE(fs::exists(env.data() / "temp" / "junk.zip"));

    // refused before anything is read or created
    EXPECT_EQ(ipc.call("extract_zip", {{"zipPath", temp + "junk.zip"}, {"instanceId", ".."}})["err"],
              "invalid instance id: ..");
    // An archive outside the data folder is refused before the instance folder other is made, and
    // it is not deleted.
    auto outside = test::make_zip(env.dir / "outside.zip", {{"x.txt", "x"}});
    EXPECT_EQ(ipc.call("extract_zip", {{"zipPath", outside.string()}, {"instanceId", "other"}})["err"],
              "path outside the launcher folder: " + outside.string());
    EXPECT_FALSE(fs::exists(env.data() / "instances" / "other"));
    EXPECT_TRUE(fs::exists(outside));
}

}  // namespace
}  // namespace quarn
