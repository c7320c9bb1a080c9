#pragma once
// The fixed description the window shell is built from: identity, the one window, the page files and what
// the page may call besides the launcher's own commands. Compiled in; nothing changes it at run time.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "app/page_files.hpp"

namespace quarn {

struct Rgba {
    std::uint8_t red, green, blue, alpha;
};

struct WindowConfig {
    std::string_view label;
    std::string_view title;
    std::string_view entry;  // the page file the window opens
    int width, height;       // inner size, logical pixels
    int min_width, min_height;
    bool centered, decorated, resizable, maximizable, minimizable, closable, focused, visible;
    Rgba background;
};

// The page's calls into the shell itself, each bound to the window `main` and the embedded page.
enum class WindowCommand { minimize, toggle_maximize, close, start_dragging };

struct AppConfig {
    std::string_view product_name;
    std::string_view version;
    std::string_view identifier;
    WindowConfig window;
    std::span<const PageFile> page_files;
    std::span<const std::uint8_t> window_icon_png;  // the 32x32 image of the icon group
    std::array<std::pair<std::string_view, WindowCommand>, 4> window_commands;
};

// The complete configuration around the given page file table and window icon. Never fails; the same on
// every call.
AppConfig generate_context(std::span<const PageFile> page_files, std::span<const std::uint8_t> window_icon_png = {});

}  // namespace quarn
