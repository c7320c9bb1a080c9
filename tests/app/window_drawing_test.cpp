/*
 * Tests how the window picks GPU or software drawing. choose_window_drawing decides from a
 * GraphicsFacts value, and read_graphics_facts builds that value from a fake root holding dev/dri
 * and sys/class/drm.
 */
#include "app/window_drawing.hpp"

#include <gtest/gtest.h>

#include "temp_dir.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

TEST(WindowDrawing, DrawsWithTheGpuOnlyWhereARenderNodeHasADriverThatRenders) {
    struct Row {
        const char* why;
        GraphicsFacts facts;
        WindowDrawing expected;
    };
    // A GPU is used only when at least one render node's driver renders and LIBGL_ALWAYS_SOFTWARE
    // has not asked for software. Drivers that only scan out, and nodes with no known driver, do
    // not count.
    const Row rows[] = {
        {"no render node: a VM without 3-D, a container, Xvfb", {}, WindowDrawing::software},
        {"a laptop's GPU", {{"i915"}}, WindowDrawing::accelerated},
        {"a VM with 3-D through virgl", {{"virtio_gpu"}}, WindowDrawing::accelerated},
        {"the virtual GEM device renders nothing", {{"vgem"}}, WindowDrawing::software},
        {"a USB display adapter only scans out", {{"evdi"}}, WindowDrawing::software},
        {"a node whose driver cannot be told", {{""}}, WindowDrawing::software},
        {"one real GPU among display-only nodes is enough", {{"evdi", "amdgpu"}}, WindowDrawing::accelerated},
        {"software asked for wins over a GPU", {{"amdgpu"}, true}, WindowDrawing::software},
    };
    for (const auto& row : rows) EXPECT_EQ(choose_window_drawing(row.facts), row.expected) << row.why;
}

TEST(WindowDrawing, ReadsEachRenderNodesDriverAndIgnoresTheRest) {
    test::TempDir root;
    fs::create_directories(root / "dev/dri");
    fs::create_directories(root / "sys/bus/pci/drivers/amdgpu");
    // card0 and by-path are not render nodes and must produce no entry; only the two renderD nodes
    // do.
    for (const char* node : {"card0", "renderD128", "renderD129", "by-path"}) test::write_file(root / "dev/dri" / node, "");
    // renderD128 has its driver link as in sysfs; renderD129 has a device without a driver.
    fs::create_directories(root / "sys/class/drm/renderD128/device");
    // From renderD128/device, four levels up is root/sys, so the link lands on
    // sys/bus/pci/drivers/amdgpu. renderD129 has no link and reads as an empty driver name.
    fs::create_directory_symlink("../../../../bus/pci/drivers/amdgpu", root / "sys/class/drm/renderD128/device/driver");
    fs::create_directories(root / "sys/class/drm/renderD129/device");

    // Unsets the variable for this scope so the host's own setting cannot change software_asked.
    test::ScopedEnv unset("LIBGL_ALWAYS_SOFTWARE", nullptr);
    GraphicsFacts facts = read_graphics_facts(root.path());
    EXPECT_EQ(facts.render_node_drivers, (std::vector<std::string>{"", "amdgpu"}));
    EXPECT_FALSE(facts.software_asked);
    EXPECT_EQ(choose_window_drawing(facts), WindowDrawing::accelerated);

    // A missing root yields an empty driver list rather than an error.
    EXPECT_TRUE(read_graphics_facts(root / "nothing-here").render_node_drivers.empty());
}

TEST(WindowDrawing, SoftwareIsAskedForByAnyValueButOffValues) {
    test::TempDir root;
    const std::pair<const char*, bool> rows[] = {{"1", true}, {"true", true}, {"0", false}, {"false", false}, {"", false}};
    for (const auto& [value, asked] : rows) {
        test::ScopedEnv env("LIBGL_ALWAYS_SOFTWARE", value);
        EXPECT_EQ(read_graphics_facts(root.path()).software_asked, asked) << '"' << value << '"';
    }
}

}  // namespace
}  // namespace quarn
