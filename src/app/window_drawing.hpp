#pragma once
// How the window draws: with the graphics hardware where the machine has it, else in software, where the web
// view's default renderer leaves lines unpainted and burns a core on a blinking caret. Chosen once at start,
// before the web view exists.

#include <filesystem>
#include <string>
#include <vector>

namespace quarn {

enum class WindowDrawing { accelerated, software };

// What the machine says about its graphics, read without loading any graphics library.
struct GraphicsFacts {
    // The kernel driver behind each DRM render node (/dev/dri/renderD*); empty where it cannot be told.
    std::vector<std::string> render_node_drivers;
    // LIBGL_ALWAYS_SOFTWARE asks every GL user to draw in software.
    bool software_asked = false;
};

// Software unless some render node is served by a driver that renders; asked-for software always wins.
WindowDrawing choose_window_drawing(const GraphicsFacts& facts);

// The facts of the machine whose device and sysfs trees are under `root` ("/" for this one). Never fails: what
// cannot be read counts as absent.
GraphicsFacts read_graphics_facts(const std::filesystem::path& root = "/");

// The attribute the page's root element gets, data-drawing="software", where the window draws in software.
inline constexpr const char* kSoftwareDrawingScript = "document.documentElement.dataset.drawing = 'software';";

}  // namespace quarn
