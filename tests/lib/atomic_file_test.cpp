#include "lib/atomic_file.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "temp_dir.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

ino_t inode_of(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(AtomicFile, TheSameBytesLeaveTheFileAsItIsAndOthersReplaceIt) {
    test::TempDir dir;
    const fs::path path = dir / "index.json";
    ASSERT_TRUE(write_file_atomically(path, "{\"a\":1}"));
    const ino_t first = inode_of(path);

    ASSERT_TRUE(write_file_atomically(path, "{\"a\":1}"));
    EXPECT_EQ(inode_of(path), first);

    // Same length, other bytes: a new file takes its place.
    ASSERT_TRUE(write_file_atomically(path, "{\"a\":2}"));
    EXPECT_NE(inode_of(path), first);
    EXPECT_EQ(test::read_file(path), "{\"a\":2}");

    // A link whose target holds the bytes is not the file itself: it is replaced, and its target stays.
    const fs::path target = dir / "elsewhere.json";
    test::write_file(target, "{\"a\":3}");
    fs::remove(path);
    fs::create_symlink(target, path);
    ASSERT_TRUE(write_file_atomically(path, "{\"a\":3}"));
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(path)));
    EXPECT_EQ(test::read_file(path), "{\"a\":3}");
    EXPECT_EQ(test::read_file(target), "{\"a\":3}");

    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 2u);  // no part file left behind
}

}  // namespace
}  // namespace quarn
