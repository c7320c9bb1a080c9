/*
 * Checks that forge_main_class takes the document's mainClass whenever it is a string, even an
 * empty one, and otherwise falls back to kDefaultMainClass, and that forge_client_jars lists five
 * jars under the library root.
 */
#include "launcher/install/game_classpath.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(GameClasspathRules, MainClassAndForgeJars) {
    EXPECT_EQ(forge_main_class(json::parse(R"({"mainClass":"x.Y"})")), "x.Y");
    EXPECT_EQ(forge_main_class(json::parse(R"({"mainClass":""})")), "");
    EXPECT_EQ(forge_main_class(json::parse(R"({"mainClass":5})")), kDefaultMainClass);
    EXPECT_EQ(forge_main_class(json::parse("[]")), kDefaultMainClass);

    // Three client jars (plain, -srg, -extra), then Forge's -client and -universal jars, in that
    // order.
    auto jars = forge_client_jars("/lib", "1.20.1", "47.4.10");
    ASSERT_EQ(jars.size(), 5u);
    EXPECT_EQ(jars[0], "/lib/net/minecraft/client/1.20.1-20230612.114412/client-1.20.1-20230612.114412.jar");
    EXPECT_EQ(jars[1].filename(), "client-1.20.1-20230612.114412-srg.jar");
    EXPECT_EQ(jars[2].filename(), "client-1.20.1-20230612.114412-extra.jar");
    EXPECT_EQ(jars[3], "/lib/net/minecraftforge/forge/1.20.1-47.4.10/forge-1.20.1-47.4.10-client.jar");
    EXPECT_EQ(jars[4].filename(), "forge-1.20.1-47.4.10-universal.jar");
}

}  // namespace
}  // namespace quarn
