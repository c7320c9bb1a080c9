// The reference for the window benchmark: the least a WebKitGTK program does to show a page. It draws the way
// the launcher draws on this display (the same choice, made by the same code: without a GPU, no DMA-BUF
// renderer), or with --webkit-defaults as the web view does by default; its background is the page's own dark
// one (as the launcher's is): the benchmark waits for light text on the screen, and a default light window or
// white view would count as text before the page has painted. It shows a dark page with a line of text and a
// focused text field, under the title given as its first argument.
//
//   quarn_bare_window TITLE [--webkit-defaults]
//   quarn_bare_window --drawing     prints the launcher's choice on this display, "software" or "accelerated"
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

#include "app/gtk/webkit_renderer.hpp"

namespace {

constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><style>
  body { margin: 0; background: #0a0a0f; color: #e0e0e0; font: 16px system-ui, sans-serif; }
  h1 { margin: 48px; font-size: 28px; }
  input { margin: 0 48px; padding: 8px; font-size: 16px; background: #14141d; color: #e0e0e0; border: 1px solid #2a2a3a; }
</style></head>
<body><h1>Bare WebKitGTK window</h1><input autofocus placeholder="a focused field"></body></html>)";

}  // namespace

int main(int argc, char** argv) {
    const quarn::WindowDrawing drawing = quarn::choose_window_drawing(quarn::read_graphics_facts());
    if (argc == 2 && std::strcmp(argv[1], "--drawing") == 0) {
        std::printf("%s\n", drawing == quarn::WindowDrawing::software ? "software" : "accelerated");
        return 0;
    }
    if (!(argc > 2 && std::strcmp(argv[2], "--webkit-defaults") == 0)) quarn::use_window_drawing(drawing);
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), argc > 1 ? argv[1] : "Bare WebKitGTK window");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    GtkWidget* view = webkit_web_view_new();
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "window { background-color: rgb(10,10,15); }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    const GdkRGBA page_background{10 / 255.0, 10 / 255.0, 15 / 255.0, 1.0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &page_background);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(view);
    gtk_main();
    return 0;
}
