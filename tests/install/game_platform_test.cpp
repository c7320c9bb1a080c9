/*
 * Checks both GamePlatform values: their natives keys, that only the Windows one turns backslashes
 * into slashes and changes nothing else, the classpath separator each uses, and that
 * host_game_platform returns the Linux object itself on this test host.
 */
#include "launcher/install/game_platform.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(GamePlatformValues, WindowsAndLinux) {
    EXPECT_EQ(kWindowsGamePlatform.natives_key, "windows");
    EXPECT_EQ(kLinuxGamePlatform.natives_key, "linux");
    EXPECT_EQ(kWindowsGamePlatform.slash_form("C:\\Users\\player\\AppData\\Roaming\\.quarn_launcher\\cache"),
              "C:/Users/player/AppData/Roaming/.quarn_launcher/cache");
    EXPECT_EQ(kLinuxGamePlatform.slash_form("/home/p/dir\\with\\backslash"), "/home/p/dir\\with\\backslash");
    EXPECT_EQ(kWindowsGamePlatform.slash_form("C:\\a\\"), "C:/a/");  // nothing added or removed
    EXPECT_EQ(kWindowsGamePlatform.join_classpath({"A", "B", "C"}), "A;B;C");
    EXPECT_EQ(kLinuxGamePlatform.join_classpath({"A", "B", "C"}), "A:B:C");
    EXPECT_EQ(kLinuxGamePlatform.join_classpath({}), "");
    EXPECT_EQ(&host_game_platform(), &kLinuxGamePlatform);
}

}  // namespace
}  // namespace quarn
