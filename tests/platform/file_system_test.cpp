/*
 * These tests check the file layer on paths longer than 260 characters that end in a non-ASCII
 * name: making folders, reading an entry's type and size with or without following links, listing,
 * resolving links, and removing trees. Scratch gives each test a folder under the system temporary
 * folder, named with a random number, plus a deep path below it. Its destructor removes the whole
 * folder with remove_tree. Files are written through OutputFile, so every step goes through the
 * layer under test. The link test runs only off Windows. It shows that own_entry_status and
 * list_folder report a link itself, while entry_status, resolve_links and create_folders follow
 * it.
 */
#include "platform/file_system.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "platform/file_removal.hpp"
#include "platform/output_file.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

// A folder of its own under the system's temporary folder, removed with everything in it afterwards. Its
// inner folders are deep enough that on Windows every call needs the long-path form (260 characters and more).
class Scratch {
public:
    Scratch() {
        std::random_device random;
        top_ = fs::temp_directory_path() / ("quarn-fs-" + std::to_string(random()));
        // Two 120-character names push the path past 260 characters, and u8path adds a Cyrillic
        // name taken from UTF-8.
        deep_ = top_ / std::string(120, 'a') / std::string(120, 'b') / fs::u8path("в глубине");
    }
    // remove_tree runs even when a test stops early, and its error is not checked here.
    ~Scratch() { remove_tree(top_); }
    const fs::path& top() const { return top_; }
    const fs::path& deep() const { return deep_; }

private:
    fs::path top_, deep_;
};

void write(const fs::path& path, std::string_view bytes) {
    OutputFile file;
    ASSERT_FALSE(file.create(path)) << path;
    ASSERT_FALSE(file.write(bytes));
    ASSERT_FALSE(file.close());
}

TEST(FileSystem, MakesDeepFoldersAndTellsWhatIsThere) {
    Scratch scratch;
    const fs::path deep = scratch.deep();
    // This guards the premise: the path really is longer than 260 characters.
    ASSERT_GT(deep.native().size(), 260u);
    auto made = create_folders(deep / "x" / "y");
    ASSERT_FALSE(made) << made.message();
    EXPECT_FALSE(create_folders(deep / "x" / "y")) << "an existing folder is no error";
    EXPECT_FALSE(create_folders(deep / "x" / "z" / "")) << "nor is a trailing separator";
    write(deep / "f.txt", "12345");

    struct Row {
        const char* why;
        fs::path path;
        fs::file_type type;
        std::uintmax_t size;
    } rows[] = {
        {"a folder", deep / "x" / "y", fs::file_type::directory, 0},
        {"a folder written with . and ..", deep / "x" / "." / ".." / "x", fs::file_type::directory, 0},
        {"a file and its size", deep / "f.txt", fs::file_type::regular, 5},
        {"nothing in an existing folder", deep / "none", fs::file_type::not_found, 0},
        {"below a folder that is not there", deep / "none" / "f.txt", fs::file_type::not_found, 0},
        {"below a file", deep / "f.txt" / "g", fs::file_type::not_found, 0},
    };
    for (const auto& row : rows) {
        // None of these rows is a link, so both status calls must give the same type and size
        // without an error. A missing path is reported as not_found, not as an error.
        for (const auto& status : {entry_status(row.path), own_entry_status(row.path)}) {
            EXPECT_EQ(status.type, row.type) << row.why;
            EXPECT_EQ(status.size, row.size) << row.why;
            EXPECT_FALSE(status.error) << row.why << ": " << status.error.message();
        }
    }

    // A file in the way gives not_a_directory, both at its own path and for a folder below it.
    EXPECT_EQ(create_folders(deep / "f.txt"), std::errc::not_a_directory);
    EXPECT_EQ(create_folders(deep / "f.txt" / "sub"), std::errc::not_a_directory);
}

TEST(FileSystem, ListsResolvesAndRemovesDeepFolders) {
    Scratch scratch;
    const fs::path deep = scratch.deep();
    ASSERT_FALSE(create_folders(deep / "saves" / std::string(100, 'w')));
    write(deep / "saves" / std::string(100, 'w') / "level.dat", "w");
    write(deep / "options.txt", "o");

    std::vector<FolderEntry> entries;
    ASSERT_FALSE(list_folder(deep, entries));
    // list_folder promises no order, so the entries are sorted by name before checking.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "options.txt");
    EXPECT_EQ(entries[0].own_type, fs::file_type::regular);
    EXPECT_EQ(entries[1].name, "saves");
    EXPECT_EQ(entries[1].own_type, fs::file_type::directory);
    EXPECT_EQ(list_folder(deep / "none", entries), std::errc::no_such_file_or_directory);
    // Listing a file gives an error, though these lines do not check which one.
    EXPECT_TRUE(list_folder(deep / "options.txt", entries)) << "a file is not a folder";

    // The existing part is resolved by the system, the rest kept as text; the answer is a plain path.
    fs::path real_deep;
    auto resolved_deep = resolve_links(deep, real_deep);
    ASSERT_FALSE(resolved_deep) << resolved_deep.message();
    EXPECT_EQ(real_deep.native().find(fs::path("\\\\?\\").native()), fs::path::string_type::npos) << real_deep;
    EXPECT_EQ(real_deep.filename(), deep.filename());
    // Parts that do not exist are kept as text. After lexical normalization, "new/../saves"
    // matches real_deep/saves.
    for (const auto& [given, expected] : {
             std::pair{deep / "options.txt", real_deep / "options.txt"},
             std::pair{deep / "new" / "file.zip", real_deep / "new" / "file.zip"},
             std::pair{deep / "new" / ".." / "saves", real_deep / "saves"},
         }) {
        fs::path resolved;
        EXPECT_FALSE(resolve_links(given, resolved)) << given;
        EXPECT_EQ(resolved.lexically_normal(), expected.lexically_normal()) << given;
    }

    // Removing the top folder also removes the deep tree, so nothing is left there afterwards.
    auto removed = remove_tree(scratch.top());
    EXPECT_FALSE(removed) << removed.message();
    EXPECT_EQ(own_entry_status(scratch.top()).type, fs::file_type::not_found);
}

#ifndef _WIN32
// Links are made here only where the system lets anyone make them.
TEST(FileSystem, ALinkIsToldApartFromWhatItNames) {
    Scratch scratch;
    ASSERT_FALSE(create_folders(scratch.deep() / "real"));
    const fs::path folder_link = scratch.deep() / "to-real", dangling = scratch.deep() / "to-nothing";
    fs::create_directory_symlink(scratch.deep() / "real", folder_link);
    // This link names a path that does not exist, so it dangles.
    fs::create_symlink(scratch.deep() / "none", dangling);

    EXPECT_EQ(own_entry_status(folder_link).type, fs::file_type::symlink);
    EXPECT_EQ(entry_status(folder_link).type, fs::file_type::directory);
    EXPECT_EQ(own_entry_status(dangling).type, fs::file_type::symlink);
    // A dangling link is still a link in its own right, but following it finds nothing.
    EXPECT_EQ(entry_status(dangling).type, fs::file_type::not_found);
    std::vector<FolderEntry> entries;
    ASSERT_FALSE(list_folder(scratch.deep(), entries));
    // Listing reports each entry's own type: the two links show as symlinks, not as what they
    // name.
    for (const auto& entry : entries)
        EXPECT_EQ(entry.own_type, entry.name == "real" ? fs::file_type::directory : fs::file_type::symlink) << entry.name;

    fs::path resolved, real;
    ASSERT_FALSE(resolve_links(scratch.deep() / "real", real));
    // A path that does not exist yet, below a link, resolves to the real folder plus the name.
    ASSERT_FALSE(resolve_links(folder_link / "new.txt", resolved));
    EXPECT_EQ(resolved, real / "new.txt");
    // create_folders follows the link to a folder, so "inside" is created within "real".
    EXPECT_FALSE(create_folders(folder_link / "inside")) << "made through the link";
    EXPECT_TRUE(entry_status(scratch.deep() / "real" / "inside").is_folder());
}
#endif

}  // namespace
}  // namespace quarn
