#pragma once
// The window's state, shared by the pieces of the window: the shell (window_shell.cpp), the page's files
// (page_scheme.cpp), what the view may show (view_policy.cpp), the frameless frame (window_frame.cpp), the
// bridge (page_bridge.cpp), event delivery (event_delivery.cpp) and WebKitWebDriver's hooks (automation.cpp).
// Everything here runs on the GTK main thread.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "app/bridge_rules.hpp"
#include "app/gtk/window_shell.hpp"
#include "app/page_delivery.hpp"
#include "app/window_drawing.hpp"

namespace quarn {

// Runs `fn` on the GTK main thread: at once when called there, else queued behind what is already
// queued, so the order of calls from one thread is kept.
void on_main_thread(std::function<void()> fn);

// The press the page's start_dragging needs while it is held.
struct Press {
    bool held = false;
    guint button = 0;
    gdouble x_root = 0, y_root = 0;
    guint32 time = 0;
};

struct WindowShell::State {
    AppConfig config;
    ShellOptions options;
    std::weak_ptr<WindowShell> self;
    std::string token;
    WebKitWebContext* context = nullptr;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    bool view_handed_to_automation = false;
    Press press;
    int exit_code = 0;
    std::shared_ptr<PageDelivery> delivery;
    WindowDrawing drawing = WindowDrawing::accelerated;

    // ---- window (window_shell.cpp, window_frame.cpp) ----

    Result<void> create_window();
    void serve_page();
    void window_command(WindowCommand command);
    bool pointer_button_down(guint button) const;
    void quit(int code);

    // ---- bridge (page_bridge.cpp, event_delivery.cpp) ----

    void start_delivery();
    bool send_events(std::string entries);
    void on_message(JSCValue* value, WebKitScriptMessageReply* reply);
    bool from_page() const;
};

// Serves the embedded page's files on the app:// scheme; `state` is the window's State.
void serve_page_file(WebKitURISchemeRequest* request, gpointer state);

// Keeps the view to the page: other origins and web links (to the opener), and no menu of its own.
void keep_view_to_the_page(WindowShell::State& state);

// The frameless window's resize edges and the press that start_dragging moves the window with.
void watch_frame_edges(WindowShell::State& state);

// The page's messages to the backend, through `content`.
void connect_bridge(WindowShell::State& state, WebKitUserContentManager* content);

// Lets WebKitWebDriver drive the window.
void allow_automation(WindowShell::State& state);

}  // namespace quarn
