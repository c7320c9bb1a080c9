#include "lib/path_rules.hpp"

#include <gtest/gtest.h>

#include "lib/instance_dirs.hpp"
#include "temp_dir.hpp"

namespace quarn {
namespace {

using test::ScopedEnv;
using test::TempDir;

TEST(PathRules, PlainNames) {
    struct Row {
        const char* name;
        bool plain;
    };
    const Row rows[] = {
        {"pack-1", true}, {"Сборка", true}, {".hidden", true}, {"...", true}, {"a b", true},
        // each of these would name a folder other than one entry below `instances`
        {"", false}, {".", false}, {"..", false}, {"a/b", false}, {"a\\b", false}, {"C:", false}, {"C:x", false},
        {"/", false}, {"\\\\server", false},
    };
    for (const auto& row : rows) EXPECT_EQ(is_plain_name(row.name), row.plain) << row.name;
    EXPECT_EQ(check_instance_id("..").error().text, "invalid instance id: ..");
    EXPECT_EQ(check_item_name("a/b").error().text, "invalid item name: a/b");
    EXPECT_TRUE(check_instance_id("pack").has_value());
}

TEST(PathRules, InsideTheDataFolder) {
    ScopedEnv appdata("APPDATA", "/home/me/roaming");
    struct Row {
        const char* text;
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
    };
    for (const auto& row : rows) EXPECT_EQ(data_path_from_page(row.text).has_value(), row.inside) << row.text;
    EXPECT_EQ(data_path_from_page("/etc/passwd").error().text, "path outside the launcher folder: /etc/passwd");
    EXPECT_EQ(*data_path_from_page("/home/me/roaming/.quarn_launcher\\temp\\a.zip"),
              std::filesystem::path("/home/me/roaming/.quarn_launcher/temp/a.zip"));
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

}  // namespace
}  // namespace quarn
