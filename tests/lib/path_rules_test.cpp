#include "lib/path_rules.hpp"

#include <gtest/gtest.h>

#include "lib/instance_dirs.hpp"
#include "temp_dir.hpp"

namespace quarn {
namespace {

using test::ScopedEnv;
using test::TempDir;
using namespace std::string_view_literals;

TEST(PathRules, PlainNames) {
    struct Row {
        std::string_view name;
        bool plain;
    };
    const Row rows[] = {
        {"pack-1", true}, {"Сборка", true}, {".hidden", true}, {"a b", true}, {" pack", true}, {"a.b", true},
        // each of these would name a folder other than one entry below `instances`
        {"", false}, {".", false}, {"..", false}, {"a/b", false}, {"a\\b", false}, {"C:", false}, {"C:x", false},
        {"/", false}, {"\\\\server", false},
        // the system cuts a path at NUL: "..\0x" would name the data folder itself
        {"..\0x"sv, false}, {"\0"sv, false}, {"packA\0zzz"sv, false},
        // nor any other control character
        {"pack\n", false}, {"\tpack", false}, {"pa\x1f" "ck", false}, {"pack\x7f", true},
        // Windows drops a trailing dot or space: "pack." opens "pack", "..." and ". " the folder above or itself
        {"pack.", false}, {"pack ", false}, {"...", false}, {". ", false}, {".. ", false}, {" ..", false},
    };
    for (const auto& row : rows) EXPECT_EQ(is_plain_name(row.name), row.plain) << row.name;
    EXPECT_EQ(check_instance_id("..").error().text, "invalid instance id: ..");
    EXPECT_EQ(check_item_name("a/b").error().text, "invalid item name: a/b");
    EXPECT_TRUE(check_instance_id("pack").has_value());
}

TEST(PathRules, InsideTheDataFolder) {
    ScopedEnv appdata("APPDATA", "/home/me/roaming");
    struct Row {
        std::string_view text;
        bool inside;
    };
    const Row rows[] = {
        {"/home/me/roaming/.quarn_launcher/temp/pack.zip", true},
        // the page joins its parts with `\`
        {"/home/me/roaming/.quarn_launcher\\temp\\pack.zip", true},
        {"/home/me/roaming//.quarn_launcher/./temp/pack.zip", true},
        {"/home/me/roaming/.quarn_launcher", false},
        {"/home/me/roaming/.quarn_launcher/", false},
        {"/home/me/roaming/.quarn_launcher/temp/../../x", false},
        {"/home/me/roaming/.quarn_launcher\\..\\x", false},
        {"/home/me/roaming/.quarn_launcher/..", false},
        {"/home/me/roaming/.quarn_launcherX/temp", false},
        {"/home/me/roaming/.Quarn_Launcher/temp/a", false},  // Linux names are case-sensitive
        {"/home/me/.quarn_launcher/temp/a", false},
        {"home/me/roaming/.quarn_launcher/temp/a", false},
        {"", false},
        // cut at the NUL, the first would name settings.json; control characters name nothing the page makes
        {"/home/me/roaming/.quarn_launcher/settings.json\0junk"sv, false},
        {"/home/me/roaming/.quarn_launcher/temp/a\nb.zip"sv, false},
    };
    for (const auto& row : rows) EXPECT_EQ(data_path_from_page(row.text).has_value(), row.inside) << row.text;
    EXPECT_EQ(data_path_from_page("/etc/passwd").error().text, "path outside the launcher folder: /etc/passwd");
    EXPECT_EQ(*data_path_from_page("/home/me/roaming/.quarn_launcher\\temp\\a.zip"),
              std::filesystem::path("/home/me/roaming/.quarn_launcher/temp/a.zip"));
}

// Links in the part of the path that exists are followed before the comparison; the last component is the
// file itself, so a link there stays the page's to remove or replace.
TEST(PathRules, LinksInTheWayAreFollowedBeforeTheCheck) {
    namespace fs = std::filesystem;
    TempDir dir;
    ScopedEnv appdata("APPDATA", dir.path().c_str());
    const fs::path data = dir.path() / ".quarn_launcher";
    fs::create_directories(data / "temp");
    fs::create_directories(data / "instances" / "pack");
    fs::create_directories(dir.path() / "outside");
    test::write_file(dir.path() / "outside" / "victim.txt", "keep");
    fs::create_directory_symlink(dir.path() / "outside", data / "temp" / "out");
    fs::create_directory_symlink("../../outside", data / "temp" / "rel");
    fs::create_directory_symlink(data / "temp" / "out", data / "hop");
    fs::create_directory_symlink(data / "instances", data / "temp" / "in");
    fs::create_symlink(dir.path() / "outside" / "victim.txt", data / "temp" / "file-link");
    struct Row {
        const char* text;
        bool inside;
    };
    const Row rows[] = {
        // through a link that leaves the data folder, absolute, relative or by way of another link
        {"temp/out/victim.txt", false},
        {"temp\\rel\\victim.txt", false},
        {"hop/victim.txt", false},
        {"temp/out/new/deeper.zip", false},
        // a link that stays inside, and links as the last component
        {"temp/in/pack/x.zip", true},
        {"temp/out", true},
        {"temp/file-link", true},
        {"temp/missing/x.zip", true},
    };
    for (const auto& row : rows) {
        const std::string text = data.string() + "/" + row.text;
        auto answer = data_path_from_page(text);
        EXPECT_EQ(answer.has_value(), row.inside) << row.text;
        if (!answer) {
            EXPECT_EQ(answer.error().text, "path outside the launcher folder: " + text);
        }
    }

    // A data folder reached through a link of its own still holds its paths.
    fs::create_directory_symlink(dir.path(), dir.path() / "roaming-link");
    ScopedEnv linked("APPDATA", (dir.path() / "roaming-link").c_str());
    EXPECT_TRUE(data_path_from_page((dir.path() / "roaming-link/.quarn_launcher/temp/x.zip").string()));
    EXPECT_FALSE(data_path_from_page((dir.path() / "roaming-link/.quarn_launcher/temp/out/x.zip").string()));
}

TEST(InstanceDirs, GameFolderFollowsTheDisk) {
    TempDir dir;
    ScopedEnv appdata("APPDATA", dir.path().c_str());
    auto instance = dir.path() / ".quarn_launcher" / "instances" / "pack";
    EXPECT_EQ(instance_dir("pack"), instance);
    EXPECT_EQ(backup_dir("pack"), dir.path() / ".quarn_launcher" / "backups" / "pack");
    EXPECT_EQ(instance_game_dir("pack"), instance);
    EXPECT_FALSE(std::filesystem::exists(instance));  // computing it creates nothing

    std::filesystem::create_directories(instance / "minecraft");
    EXPECT_EQ(instance_game_dir("pack"), instance / "minecraft");

    // anything of that name counts, even a file
    std::filesystem::remove(instance / "minecraft");
    test::write_file(instance / "minecraft", "");
    EXPECT_EQ(instance_game_dir("pack"), instance / "minecraft");
}

TEST(PathExists, AnythingAtThePathWithLinksFollowed) {
    TempDir dir;
    test::write_file(dir / "empty", "");
    std::filesystem::create_directories(dir / "folder");
    std::filesystem::create_symlink(dir / "folder", dir / "to-folder");
    std::filesystem::create_symlink(dir / "gone", dir / "dangling");
    const std::pair<const char*, bool> rows[] = {
        {"empty", true},  {"folder", true},   {"to-folder", true},
        {"dangling", false},  // the link is there, what it names is not
        {"missing", false}, {"empty/below", false},
    };
    for (const auto& [name, exists] : rows) EXPECT_EQ(path_exists(dir / name), exists) << name;
}

}  // namespace
}  // namespace quarn
