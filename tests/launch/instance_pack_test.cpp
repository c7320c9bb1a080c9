/*
 * Tests reading the Minecraft and Forge versions of an instance. `read_pack_versions_text` looks
 * through the document's "components" array for the uids "net.minecraft" and "net.minecraftforge"
 * and takes their string versions. It falls back to the default versions where nothing usable is
 * found. `read_pack_versions` applies this to mmc-pack.json in an instance folder. Real pack files
 * from `QUARN_TEST_FIXTURES` cover documents as they occur in use, and inline documents cover odd
 * shapes.
 */
#include <gtest/gtest.h>

#include "launcher/launch/instance_pack.hpp"
#include "temp_dir.hpp"

namespace quarn {
namespace {

// Reads "<name>.mmc-pack.json" from the mmc-pack folder under the fixtures root.
std::string real_pack(const std::string& name) {
    return test::read_file(std::filesystem::path(QUARN_TEST_FIXTURES) / "mmc-pack" / (name + ".mmc-pack.json"));
}

TEST(InstancePack, ReadsRealPackFiles) {
    struct Case {
        const char* file;
        const char* minecraft;
        const char* forge;
    };
    const Case cases[] = {
        {"AlexCatze-TerraFirmaTech-1.18.2", "1.18.2", "40.2.0"},
        {"Antazu-Valhelsia-1.15.2-fabric-and-forge", "1.15.2", "31.2.0"},
        {"Async0x42-StuffyCraft-SuperEX-1.20.1", "1.20.1", "47.2.32"},
        {"GT-IMPACT-IMPACT-MODPACK-1.7.10", "1.7.10", "10.13.4.1614"},
        // No Forge component: the Forge default stands.
        {"BeattimePragos-minecraftWithIC2-1.2.5-jarmod-no-forge", "1.2.5", kDefaultForgeVersion},
        {"GTModpackTeam-GregTech-Expert-2-1.12.2-cleanroom-no-forge-uid", "1.12.2", kDefaultForgeVersion},
    };
    for (const auto& c : cases) {
        auto versions = read_pack_versions_text(real_pack(c.file));
        EXPECT_EQ(versions.minecraft, c.minecraft) << c.file;
        EXPECT_EQ(versions.forge, c.forge) << c.file;
    }
}

TEST(InstancePack, OddShapesKeepTheDefaultsWhereTheyApply) {
    struct Case {
        const char* name;
        std::string document;
        const char* minecraft;
        const char* forge;
    };
    // A later matching component overrides an earlier one. A non-string version is skipped,
    // keeping the earlier match. uid matching is exact and case-sensitive, and an empty string
    // version is still taken. Broken JSON, a non-object document, non-array components, invalid
    // UTF-8 or empty text leave both defaults.
    const Case cases[] = {
        {"later component wins",
         R"({"components":[{"uid":"net.minecraft","version":"1.18.2"},{"uid":"net.minecraft","version":"1.19"}]})",
         "1.19", "47.4.10"},
        {"a number version is skipped, keeping an earlier match",
         R"({"components":[{"uid":"net.minecraftforge","version":"40.1"},{"uid":"net.minecraftforge","version":41}]})",
         "1.20.1", "40.1"},
        {"uid compared exactly; non-objects and uid-less entries skipped",
         R"({"components":[5,"net.minecraft",{"version":"9"},{"uid":"Net.Minecraft","version":"9"},{"uid":1,"version":"9"},
             {"uid":"net.minecraftforge","version":""}]})",
         "1.20.1", ""},
        {"components not an array", R"({"components":{"uid":"net.minecraft","version":"1.12"}})", "1.20.1", "47.4.10"},
        {"document not an object", R"([{"uid":"net.minecraft","version":"1.12"}])", "1.20.1", "47.4.10"},
        {"not JSON", R"({"components":[)", "1.20.1", "47.4.10"},
        {"not UTF-8", "{\"components\":[{\"uid\":\"net.minecraft\",\"version\":\"1.12\xff\"}]}", "1.20.1", "47.4.10"},
        {"empty", "", "1.20.1", "47.4.10"},
    };
    for (const auto& c : cases) {
        auto versions = read_pack_versions_text(c.document);
        EXPECT_EQ(versions.minecraft, c.minecraft) << c.name;
        EXPECT_EQ(versions.forge, c.forge) << c.name;
    }
}

TEST(InstancePack, ReadsTheFileInTheInstanceFolder) {
    test::TempDir instance;
    // A folder without mmc-pack.json gives both defaults and no error.
    auto missing = read_pack_versions(instance.path());
    EXPECT_EQ(missing.minecraft, kDefaultGameVersion);
    EXPECT_EQ(missing.forge, kDefaultForgeVersion);

    test::write_file(instance / "mmc-pack.json", real_pack("AlexCatze-TerraFirmaTech-1.18.2"));
    auto read = read_pack_versions(instance.path());
    EXPECT_EQ(read.minecraft, "1.18.2");
    EXPECT_EQ(read.forge, "40.2.0");
}

}  // namespace
}  // namespace quarn
