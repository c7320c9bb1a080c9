#pragma once
// The page and the window icon carried by quarn-launcher; both tables are generated at build time.

#include <cstdint>
#include <span>

#include "app/page_files.hpp"

namespace quarn {

std::span<const PageFile> embedded_page_files();

// The 32x32 PNG of the application icon.
std::span<const std::uint8_t> window_icon_png();

}  // namespace quarn
