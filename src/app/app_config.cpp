/*
 * Builds the fixed AppConfig from the shared identity constants: one undecorated, resizable,
 * centred 1280x800 window labelled main that opens kPageEntry, the caller's page file table and
 * icon, and the four window calls the page is granted.
 */
#include "app/app_config.hpp"

#include "lib/app_identity.hpp"

namespace quarn {

// Both spans are kept as views, not copied, so the page file table and the icon bytes must outlive
// the returned config; an empty icon span is the default.
AppConfig generate_context(std::span<const PageFile> page_files, std::span<const std::uint8_t> window_icon_png) {
    // granted_window_command matches page calls against the four names below exactly, so a plugin:
    // call spelled any other way is refused.
    return AppConfig{
        .product_name = kProductName,
        .version = kLauncherVersion,
        .identifier = kAppIdentifier,
        .window =
            WindowConfig{
                .label = "main",
                .title = kProductName,
                .entry = kPageEntry,
                .width = 1280,
                .height = 800,
                .min_width = 1024,
                .min_height = 700,
                .centered = true,
                // The page draws its own title bar.
                .decorated = false,
                .resizable = true,
                .maximizable = true,
                .minimizable = true,
                .closable = true,
                .focused = true,
                .visible = true,
                // The page's own background, so nothing flashes white before it paints.
                .background = {10, 10, 15, 255},
            },
        .page_files = page_files,
        .window_icon_png = window_icon_png,
        .window_commands = {{
            {"plugin:window|minimize", WindowCommand::minimize},
            {"plugin:window|toggle_maximize", WindowCommand::toggle_maximize},
            {"plugin:window|close", WindowCommand::close},
            {"plugin:window|start_dragging", WindowCommand::start_dragging},
        }},
    };
}

}  // namespace quarn
