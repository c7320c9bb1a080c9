// delete_file, seen as the page sees it.
#include <gtest/gtest.h>

#include "page_commands.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using test::PageCommands;
using test::read_file;
using test::write_file;

// Deleting answers null for a file in the data folder and again once it is gone. A symlink is
// removed rather than its target, a folder is refused with the system's message, and paths outside
// the data folder are refused.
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
    for (std::string path : {(env.dir / "outside.txt").string(), temp + "..\\..\\outside.txt"})
        EXPECT_EQ(ipc.call("delete_file", {{"path", path}})["err"], "path outside the launcher folder: " + path);
    EXPECT_EQ(read_file(env.dir / "outside.txt"), "keep");
}

}  // namespace
}  // namespace quarn
