#include "app/window_drawing.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

namespace quarn {

namespace {

// Render nodes that draw nothing themselves: the virtual GEM device of software stacks and tests, and display
// adapters that only scan out buffers rendered elsewhere.
constexpr std::array<std::string_view, 3> kNonRenderingDrivers = {"vgem", "evdi", "udl"};

bool renders(const std::string& driver) {
    return !driver.empty() &&
           std::find(kNonRenderingDrivers.begin(), kNonRenderingDrivers.end(), driver) == kNonRenderingDrivers.end();
}

bool asks_for_software(const char* value) {
    if (value == nullptr) return false;
    std::string_view v = value;
    return !v.empty() && v != "0" && v != "false";
}

}  // namespace

WindowDrawing choose_window_drawing(const GraphicsFacts& facts) {
    if (facts.software_asked) return WindowDrawing::software;
    bool hardware = std::any_of(facts.render_node_drivers.begin(), facts.render_node_drivers.end(), renders);
    return hardware ? WindowDrawing::accelerated : WindowDrawing::software;
}

GraphicsFacts read_graphics_facts(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    GraphicsFacts facts;
    facts.software_asked = asks_for_software(std::getenv("LIBGL_ALWAYS_SOFTWARE"));
    std::error_code ec;
    for (fs::directory_iterator it(root / "dev/dri", ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.rfind("renderD", 0) != 0) continue;
        // /sys/class/drm/renderD128/device/driver links to the driver's folder, named after it.
        std::error_code link_ec;
        fs::path driver = fs::read_symlink(root / "sys/class/drm" / name / "device/driver", link_ec);
        facts.render_node_drivers.push_back(link_ec ? std::string() : driver.filename().string());
    }
    std::sort(facts.render_node_drivers.begin(), facts.render_node_drivers.end());
    return facts;
}

}  // namespace quarn
