#pragma once
// Sets the web view up for how the window draws; call before the first web view exists.

#include "app/window_drawing.hpp"

namespace quarn {

// Without a GPU WebKit's DMA-BUF renderer draws through an emulated GL: lines stay blank and a blinking caret takes
// a core, so software drawing turns it off. A player's own WEBKIT_DISABLE_DMABUF_RENDERER is left as it is.
void use_window_drawing(WindowDrawing drawing);

}  // namespace quarn
