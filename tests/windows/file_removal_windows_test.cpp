/*
 * Checks on Windows that remove_file, remove_tree and copy_file_replacing get past the read-only
 * attribute, and that they report through std::error_code, leaving the entry as it was, when a
 * file is held open without delete sharing or a folder stands at the path. The first test runs one
 * table row per case, each in its own temp folder. The second builds a small tree with read-only
 * files and a read-only folder, replaces one file, then removes the tree twice: once while a file
 * is held, and again after the handle closes.
 */
#include "platform/file_removal.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/file_copy.hpp"
#include "platform/windows/handle.hpp"
#include "windows_test_support.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

TEST(FileRemovalWindows, RemovesReadOnlyFilesAndLeavesWhatItCannotRemoveAsItWas) {
    // Each Setup value decides what stands at the path before remove_file runs; missing leaves
    // nothing there.
    enum class Setup { file, read_only, read_only_in_use, folder, missing };
    struct Row {
        const char* why;
        Setup setup;
        // removed is the state expected afterwards: true means GetFileAttributesW finds nothing at
        // the path, which also holds for the missing row.
        bool removed;
    } rows[] = {
        {"a plain file", Setup::file, true},
        {"a read-only file", Setup::read_only, true},
        {"a read-only file held open without delete sharing", Setup::read_only_in_use, false},
        {"a folder", Setup::folder, false},
        {"nothing there", Setup::missing, true},
    };
    for (const auto& row : rows) {
        test::TempFolder folder;
        auto path = folder.path() / L"\u0441\u0431\u043e\u0440\u043a\u0430.zip";
        if (row.setup == Setup::folder) fs::create_directory(path);
        else if (row.setup != Setup::missing) std::ofstream(path) << "x";
        bool read_only = row.setup == Setup::read_only || row.setup == Setup::read_only_in_use;
        // The attribute is set only after the file is written, since ofstream could not write into
        // a read-only file.
        if (read_only) ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY)) << row.why;
        win::Handle held;
        // The handle shares reading only, without FILE_SHARE_DELETE, so any open for delete fails
        // with a sharing violation while it lives.
        if (row.setup == Setup::read_only_in_use)
            held = win::Handle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
        if (row.setup == Setup::read_only_in_use) ASSERT_TRUE(held) << row.why;

        auto ec = remove_file(path);
        if (row.setup == Setup::missing) {
            // A missing path still yields no_such_file_or_directory, although the row counts as
            // removed.
            EXPECT_EQ(ec, std::errc::no_such_file_or_directory) << row.why;
        } else if (row.removed) {
            EXPECT_FALSE(ec) << row.why << ": " << ec.message();
        } else {
            EXPECT_TRUE(ec) << row.why;
        }
        DWORD attributes = GetFileAttributesW(path.c_str());
        EXPECT_EQ(attributes == INVALID_FILE_ATTRIBUTES, row.removed) << row.why;
        // A file that stays must still carry read-only, so a failed removal leaves the attribute
        // as it found it.
        if (!row.removed && read_only) EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u) << row.why;
        // Closing the handle and clearing read-only leaves the entry removable when the row's
        // folder goes out of scope.
        held = win::Handle();
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// What the launcher removes and replaces (an instance, a backup, files a restore copies over) may hold
// read-only files and folders, as a game or an archive tool leaves them.
TEST(FileRemovalWindows, TreesAndCopiesGetPastReadOnlyEntries) {
    test::TempFolder folder;
    auto tree = folder.path() / L"\u0441\u0431\u043e\u0440\u043a\u0430";
    fs::create_directories(tree / L"saves" / L"World");
    std::ofstream(tree / L"saves" / L"World" / L"level.dat") << "w";
    std::ofstream(tree / L"options.txt") << "o";
    // The existing attributes are OR'd in so that saves keeps its directory flag.
    for (auto path : {tree / L"options.txt", tree / L"saves" / L"World" / L"level.dat", tree / L"saves"})
        ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY | GetFileAttributesW(path.c_str())));

    auto from = folder.path() / L"new.txt";
    std::ofstream(from) << "new";
    // options.txt is read-only here, yet the copy must overwrite it; the read below proves the new
    // bytes landed.
    auto copied = copy_file_replacing(from, tree / L"options.txt");
    EXPECT_FALSE(copied) << copied.message();
    std::ifstream in(tree / L"options.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
    // Closed before the removals, so this test's own read handle does not hold options.txt.
    in.close();

    {
        // a file held open without delete sharing stops the removal with the system's error
        win::Handle held(CreateFileW((tree / L"saves" / L"World" / L"level.dat").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(held);
        // The handle lives only to the end of the block, so the second remove_tree runs with
        // nothing held.
        EXPECT_TRUE(remove_tree(tree));
    }
    auto removed = remove_tree(tree);
    EXPECT_FALSE(removed) << removed.message();
    EXPECT_EQ(GetFileAttributesW(tree.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(remove_tree(tree));  // nothing there is no error
}

}  // namespace
}  // namespace quarn
