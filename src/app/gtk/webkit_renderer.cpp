#include "app/gtk/webkit_renderer.hpp"

#include <cstdlib>

namespace quarn {

void use_window_drawing(WindowDrawing drawing) {
    // WebKit reads this once, before its first view.
    if (drawing == WindowDrawing::software) ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

}  // namespace quarn
