/*
 * Checks that launcher_data_dir appends .quarn_launcher to APPDATA, and to HOME when APPDATA is
 * unset or not valid Unicode, that it gives the bare relative name when neither yields a folder,
 * and that it only computes the path without creating it.
 */
#include "lib/data_dir.hpp"

#include <gtest/gtest.h>

#include "temp_dir.hpp"

namespace quarn {
namespace {

using test::ScopedEnv;

TEST(DataDir, FollowsAppdataThenTheProfileFolder) {
    {
        ScopedEnv appdata("APPDATA", "/home/me/roaming");
        EXPECT_EQ(launcher_data_dir(), std::filesystem::path("/home/me/roaming/.quarn_launcher"));
    }
    {
        // A trailing slash does not double the separator; the result equals the one without it.
        ScopedEnv appdata("APPDATA", "/home/me/roaming/");
        EXPECT_EQ(launcher_data_dir(), std::filesystem::path("/home/me/roaming/.quarn_launcher"));
    }
    {
        ScopedEnv appdata("APPDATA", "");
        // A set but empty APPDATA does not fall back to HOME, which is left as the environment has
        // it; only the relative name remains.
        EXPECT_EQ(launcher_data_dir(), std::filesystem::path(".quarn_launcher"));
    }
    {
        ScopedEnv appdata("APPDATA", nullptr);
        ScopedEnv home("HOME", "/home/me");
        EXPECT_EQ(launcher_data_dir(), std::filesystem::path("/home/me/.quarn_launcher"));
    }
    {
        ScopedEnv appdata("APPDATA", "/bad\xFF");  // not valid Unicode: falls back to the profile
        ScopedEnv home("HOME", "/home/me");
        EXPECT_EQ(launcher_data_dir(), std::filesystem::path("/home/me/.quarn_launcher"));
    }
    {
        ScopedEnv appdata("APPDATA", nullptr);
        ScopedEnv home("HOME", nullptr);
        EXPECT_EQ(launcher_data_dir(), std::filesystem::path(".quarn_launcher"));
    }
}

TEST(DataDir, CreatesNothing) {
    test::TempDir dir;
    ScopedEnv appdata("APPDATA", dir.path().c_str());
    EXPECT_EQ(launcher_data_dir(), dir.path() / ".quarn_launcher");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / ".quarn_launcher"));
}

}  // namespace
}  // namespace quarn
