// The seam of the file layer: each call that changes the disk asks the hook once, right before its work, and a
// call the hook fails does none of it.
#include "platform/file_faults.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_copy.hpp"
#include "platform/file_removal.hpp"
#include "platform/file_system.hpp"
#include "platform/output_file.hpp"
#include "temp_dir.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// What the hook saw, and the one kind of call it fails.
std::vector<std::pair<FileCall, fs::path>> seen;
// This is the kind of call the hook fails; when it is empty, every call passes.
std::optional<FileCall> failing;

// The hook records every call in order and fails only the chosen kind, with no_space_on_device.
std::error_code recording_hook(FileCall call, const fs::path& path) {
    seen.emplace_back(call, path);
    if (failing == call) return std::make_error_code(std::errc::no_space_on_device);
    return {};
}

class FileFaults : public ::testing::Test {
protected:
    test::TempDir dir;
    fs::path a = dir / "a.txt", b = dir / "b.txt";

    // The globals are reset and the hook installed before each test. TearDown removes the hook so
    // later tests run without it.
    void SetUp() override {
        seen.clear();
        failing.reset();
        set_file_fault_hook(recording_hook);
    }
    void TearDown() override { set_file_fault_hook(nullptr); }

    // This counts the recorded calls of one kind, for example two create_file calls after two
    // creates.
    std::size_t count(FileCall call) const {
        return static_cast<std::size_t>(std::count_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == call; }));
    }
};

// Each case fails its own kind of call, then checks three things: the hook's error comes back
// unchanged, the disk shows no trace of the work, and the hook was asked exactly once.
TEST_F(FileFaults, AFailedCallAnswersTheHooksErrorAndDoesNothing) {
    struct Case {
        const char* what;
        FileCall call;
        std::function<std::error_code()> act;
        std::function<bool()> untouched;
    };
    // This file is shared by the create and write cases. In the write case, create succeeds
    // because only writes fail.
    OutputFile open_file;
    const Case cases[] = {
        {"create_folders", FileCall::create_folder, [&] { return create_folders(dir / "x" / "y"); },
         [&] { return !fs::exists(dir / "x"); }},
        {"OutputFile::create", FileCall::create_file, [&] { return open_file.create(b); }, [&] { return !fs::exists(b); }},
        {"the first write", FileCall::write,
         [&] {
             // Creating b is not the failing call here, so only the first write returns the hook's
             // error. The check closes the file and expects b to be empty.
             if (auto err = open_file.create(b)) return err;
             return open_file.write("bytes");
         },
         [&] { return open_file.close(), read_file(b).empty(); }},
        {"rename_over", FileCall::rename, [&] { return rename_over(a, b); }, [&] { return read_file(a) == "a" && !fs::exists(b); }},
        {"copy_file_replacing", FileCall::copy, [&] { return copy_file_replacing(a, b); }, [&] { return !fs::exists(b); }},
        {"remove_file", FileCall::remove, [&] { return remove_file(a); }, [&] { return fs::exists(a); }},
        {"remove_tree", FileCall::remove, [&] { return remove_tree(a); }, [&] { return fs::exists(a); }},
    };
    // Before each case, b is removed, a is rewritten as "a" and the record is cleared, so each
    // count covers one case only.
    for (const auto& c : cases) {
        fs::remove(b);
        write_file(a, "a");
        seen.clear();
        failing = c.call;
        EXPECT_EQ(c.act(), std::errc::no_space_on_device) << c.what;
        EXPECT_TRUE(c.untouched()) << c.what << " did its work";
        EXPECT_EQ(count(c.call), 1u) << c.what;
    }
}

// Three writes to one file ask the hook once, while sync and close ask each time. The second
// create starts a new file whose first write asks again. That makes 2 creates, 2 writes, 1 sync
// and 2 closes.
TEST_F(FileFaults, OnlyTheFirstWriteOfEachOpenedFileAsks) {
    OutputFile file;
    ASSERT_FALSE(file.create(a));
    for (int i = 0; i < 3; ++i) ASSERT_FALSE(file.write("piece"));
    ASSERT_FALSE(file.sync());
    ASSERT_FALSE(file.close());
    ASSERT_FALSE(file.create(b));
    ASSERT_FALSE(file.write("again"));
    ASSERT_FALSE(file.close());
    EXPECT_EQ(count(FileCall::create_file), 2u);
    EXPECT_EQ(count(FileCall::write), 2u);
    EXPECT_EQ(count(FileCall::sync), 1u);
    EXPECT_EQ(count(FileCall::close), 2u);
    EXPECT_EQ(read_file(a), "piecepiecepiece");
    // A folder already there is no work.
    seen.clear();
    // Creating a folder that already exists makes no call to the hook.
    ASSERT_FALSE(create_folders(dir.path()));
    EXPECT_TRUE(seen.empty());
}

// Each entry's removal is one call, so a fault can strike between any two; a link goes as the link.
TEST_F(FileFaults, RemoveTreeAsksForEachEntryAndNeverFollowsALink) {
    // The tree holds a nested file, a read-only file, and a link to a folder outside the tree
    // whose content must survive.
    const fs::path tree = dir / "tree", outside = dir / "outside";
    write_file(tree / "saves" / "World" / "level.dat", "level");
    write_file(tree / "options.txt", "fov:90");
    write_file(outside / "kept.txt", "kept");
    fs::create_directory_symlink(outside, tree / "link");
    fs::permissions(tree / "options.txt", fs::perms::owner_read);
    seen.clear();
    ASSERT_FALSE(remove_tree(tree));
    // symlink_status is used so that a leftover link would still count as something there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_EQ(read_file(outside / "kept.txt"), "kept");
    // tree, saves, World, level.dat, options.txt, link
    EXPECT_EQ(count(FileCall::remove), 6u);
    // The tree root is removed last, after everything it holds.
    EXPECT_EQ(seen.back().second, tree) << "a folder goes after what it holds";

    // Cut at the third removal: the first two are gone, the rest stays.
    write_file(tree / "a" / "1", "1");
    write_file(tree / "a" / "2", "2");
    set_file_fault_hook([](FileCall, const fs::path&) -> std::error_code {
        static int n = 0;
        return ++n == 3 ? std::make_error_code(std::errc::io_error) : std::error_code();
    });
    // remove_tree stops at the refused removal and returns that error.
    EXPECT_EQ(remove_tree(tree), std::errc::io_error);
    ASSERT_TRUE(fs::is_directory(tree / "a")) << "the refused folder stays";
    EXPECT_TRUE(fs::is_empty(tree / "a")) << "what went before the refusal stays gone";
}

}  // namespace
}  // namespace quarn
