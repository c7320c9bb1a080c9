/*
 * Builds and runs the GTK window that hosts the page. build picks the drawing mode, initialises
 * GTK, and creates the State with a fresh token and its delivery queue. It then registers the page
 * scheme on a new web context. run creates the window and view on the first idle pass, loads the
 * entry page, calls the setup hook, and returns the exit code once gtk_main ends. Other threads
 * reach the window only through on_main_thread, and emit feeds events into the delivery queue.
 */
#include "app/gtk/window_shell.hpp"

#include <cstdlib>
#include <random>

#include <fmt/format.h>

#include "app/bridge_rules.hpp"
#include "app/gtk/webkit_renderer.hpp"
#include "app/gtk/window_state.hpp"
#include "lib/resource_folder.hpp"

namespace quarn {

namespace {

// Gives 128 random bits as 32 hex digits, from four 32-bit draws each padded to eight digits. The
// bridge script carries the token and on_message checks it.
std::string random_token() {
    std::random_device device;
    std::string token;
    for (int i = 0; i < 4; ++i) token += fmt::format("{:08x}", device());
    return token;
}

using State = WindowShell::State;

void on_window_destroy(GtkWidget*, gpointer data) {
    auto* state = static_cast<State*>(data);
    // Nulled first so that queued steps and later messages see the window is gone; closing the
    // queue and quitting the loop then lets run return.
    state->window = nullptr;
    state->view = nullptr;
    state->delivery->close();
    gtk_main_quit();
}

void on_view_close(WebKitWebView*, gpointer data) {
    auto* state = static_cast<State*>(data);
    // Destroying the window runs on_window_destroy, which ends the loop.
    if (state->window != nullptr) gtk_widget_destroy(state->window);
}

}  // namespace

// Boxes the function on the heap and hands it to the default main context. On the owning thread it
// may run at once; elsewhere it is queued. The destroy notify frees the box either way.
void on_main_thread(std::function<void()> fn) {
    auto* boxed = new std::function<void()>(std::move(fn));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// ---- window ----

Result<void> State::create_window() {
    const WindowConfig& wc = config.window;
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (window == nullptr) return make_error("cannot create the window");
    GtkWindow* w = GTK_WINDOW(window);
    gtk_window_set_title(w, std::string(wc.title).c_str());
    gtk_window_set_default_size(w, wc.width, wc.height);
    GdkGeometry hints{};
    hints.min_width = wc.min_width;
    hints.min_height = wc.min_height;
    gtk_window_set_geometry_hints(w, nullptr, &hints, GDK_HINT_MIN_SIZE);
    if (wc.centered) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
    gtk_window_set_decorated(w, wc.decorated);
    gtk_window_set_resizable(w, wc.resizable);
    gtk_window_set_deletable(w, wc.closable);
    gtk_window_set_focus_on_map(w, wc.focused);
    gtk_window_set_accept_focus(w, TRUE);
    if (!config.window_icon_png.empty()) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
        // The icon is set only when the PNG parses completely; a bad icon leaves the default and
        // is not an error.
        if (loader != nullptr && gdk_pixbuf_loader_write(loader, config.window_icon_png.data(), config.window_icon_png.size(), nullptr) &&
            gdk_pixbuf_loader_close(loader, nullptr))
            gtk_window_set_icon(w, gdk_pixbuf_loader_get_pixbuf(loader));
        if (loader != nullptr) g_object_unref(loader);
    }

    // The window's own background, shown before the page paints.
    GtkCssProvider* css = gtk_css_provider_new();
    // GTK CSS takes alpha from 0 to 1 and the config from 0 to 255, so 128 becomes about 0.502;
    // the braces are doubled for fmt.
    std::string rule = fmt::format("window {{ background-color: rgba({},{},{},{}); }}", wc.background.red,
                                   wc.background.green, wc.background.blue, wc.background.alpha / 255.0);
    gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    std::string script = bridge_script(wc.label, options.config_url, token);
    // Both user scripts go only into top frames of app: addresses, at document start, so the
    // bridge exists before any page code runs.
    const gchar* allow[] = {"app://*/*", nullptr};
    WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
    if (drawing == WindowDrawing::software) {
        // The page drops its blurs and entrance animations, the dearest things to draw without a GPU.
        WebKitUserScript* mode = webkit_user_script_new(kSoftwareDrawingScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
        webkit_user_content_manager_add_script(content, mode);
        webkit_user_script_unref(mode);
    }
    connect_bridge(*this, content);

    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                        "is-controlled-by-automation", options.automation ? TRUE : FALSE, nullptr));
    g_object_unref(content);
    if (view == nullptr) return make_error("cannot create the web view");
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    // No inspector and no script-opened windows; decide_policy still sends link windows to the
    // opener.
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    GdkRGBA background{wc.background.red / 255.0, wc.background.green / 255.0, wc.background.blue / 255.0,
                       wc.background.alpha / 255.0};
    webkit_web_view_set_background_color(view, &background);

    keep_view_to_the_page(*this);
    watch_frame_edges(*this);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), this);
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), this);

    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    if (wc.visible) gtk_widget_show_all(window);
    if (wc.focused) gtk_window_present(w);
    return {};
}

void State::serve_page() {
    webkit_web_view_load_uri(view, (std::string(kPageOrigin) + std::string(config.window.entry)).c_str());
}

void State::quit(int code) {
    // Stored before the window goes, so the value run returns after gtk_main carries it.
    exit_code = code;
    if (window != nullptr) gtk_widget_destroy(window);  // its destroy handler stops the loop
    else gtk_main_quit();
}

// ---- shell ----

Result<std::shared_ptr<WindowShell>> WindowShell::build(const AppConfig& config, ShellOptions options) {
    // The drawing mode is chosen and applied before gtk_init_check and before any web view exists,
    // as use_window_drawing requires.
    WindowDrawing drawing = choose_window_drawing(read_graphics_facts());
    use_window_drawing(drawing);
    if (!gtk_init_check(nullptr, nullptr)) return make_error("cannot open the display (gtk_init_check failed)");
    std::shared_ptr<WindowShell> shell(new WindowShell());
    shell->state_ = std::make_unique<State>(
        State{.config = config, .options = std::move(options), .token = random_token(), .drawing = drawing});
    State& s = *shell->state_;
    // self is a weak back-pointer: the delivery callback and exit lock it, so work queued after
    // the shell is gone is skipped.
    s.self = shell;
    s.start_delivery();
    s.context = webkit_web_context_new();
    if (s.context == nullptr) return make_error("cannot create the web context");
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(s.context);
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kPageScheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kPageScheme).c_str());
    // The scheme is registered as secure and CORS-enabled first, then served by serve_page_file
    // with this State as its data.
    webkit_web_context_register_uri_scheme(s.context, std::string(kPageScheme).c_str(), serve_page_file, &s, nullptr);
    if (s.options.automation) allow_automation(s);
    return shell;
}

WindowShell::~WindowShell() = default;

int WindowShell::run() {
    // Window creation waits for the loop to start. At high priority it runs ahead of other idle
    // work, and a failure ends the process with code 101.
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            auto* shell = static_cast<WindowShell*>(data);
            State& s = *shell->state_;
            if (auto made = s.create_window(); !made) {
                std::fprintf(stderr, "Failed to setup app: %s\n", made.error().text.c_str());
                std::fflush(stderr);
                ::_exit(101);
            }
            s.serve_page();
            // The hook runs after the page load has started, with a strong reference taken from
            // the weak self.
            if (s.options.setup_hook) s.options.setup_hook(s.self.lock());
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    gtk_main();
    return state_->exit_code;
}

void WindowShell::emit(std::string_view event, std::string payload_json) noexcept {
    // A source other than the window's own thread waits while the page is behind, so a flood of output
    // slows the game's pipe instead of growing the queue.
    bool may_wait = !g_main_context_is_owner(g_main_context_default());
    try {
        state_->delivery->push_event(event_entry(event, payload_json), may_wait);
    } catch (...) {
        // A failed delivery is dropped.
    }
}

void WindowShell::exit(int code) {
    // Callable from any thread: the quit is posted to the main thread and skipped if the shell is
    // already gone.
    std::weak_ptr<WindowShell> weak = state_->self;
    on_main_thread([weak, code] {
        if (auto shell = weak.lock()) shell->state_->quit(code);
    });
}

Opener* WindowShell::opener() { return state_->options.opener.get(); }

std::filesystem::path WindowShell::resource_dir() const { return resource_folder(); }

}  // namespace quarn
