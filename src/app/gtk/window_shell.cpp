#include "app/gtk/window_shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <random>

#include <fmt/format.h>

#include "app/bridge_rules.hpp"
#include "app/gtk/webkit_renderer.hpp"
#include "app/page_delivery.hpp"
#include "app/window_drawing.hpp"
#include "lib/app_identity.hpp"
#include "lib/json_read.hpp"
#include "lib/json_text.hpp"
#include "lib/server_addresses.hpp"

namespace quarn {

namespace {

constexpr const char* kMessageHandler = "quarn";
constexpr int kResizeBorder = 5;  // pixels at the window's edge that resize a frameless window

// Runs `fn` on the GTK main thread: at once when called there, else queued behind what is already
// queued, so the order of calls from one thread is kept.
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

std::string random_token() {
    std::random_device device;
    std::string token;
    for (int i = 0; i < 4; ++i) token += fmt::format("{:08x}", device());
    return token;
}

std::string js_string_property(JSCValue* object, const char* name) {
    JSCValue* v = jsc_value_object_get_property(object, name);
    std::string out;
    if (v != nullptr && jsc_value_is_string(v)) {
        char* s = jsc_value_to_string(v);
        out = s;
        g_free(s);
    }
    if (v != nullptr) g_object_unref(v);
    return out;
}

// One page call waiting for its answer. The answer may come from any thread; it is handed to WebKit on
// the main thread, behind the events emitted before it. A call dropped without an answer is settled there too.
class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context, std::shared_ptr<PageDelivery> delivery)
        : reply_(webkit_script_message_reply_ref(reply)),
          context_(JSC_CONTEXT(g_object_ref(context))),
          delivery_(std::move(delivery)) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    ~PendingReply() {
        auto* reply = reply_;
        auto* context = context_;
        on_main_thread([reply, context] {
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    }

    // {"ok":VALUE} or {"err":"TEXT"}: the bridge script resolves or rejects with it.
    void answer(const Reply& r) {
        std::string envelope = r.ok ? "{\"ok\":" + r.text + "}" : "{\"err\":" + to_json_text(json(r.text)) + "}";
        auto* reply = reply_;
        auto* context = context_;
        webkit_script_message_reply_ref(reply);
        g_object_ref(context);
        delivery_->push_step([reply, context, envelope = std::move(envelope)] {
            JSCValue* value = jsc_value_new_string(context, envelope.c_str());
            webkit_script_message_reply_return_value(reply, value);
            g_object_unref(value);
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    }

private:
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    std::shared_ptr<PageDelivery> delivery_;
};

struct Press {
    bool held = false;
    guint button = 0;
    gdouble x_root = 0, y_root = 0;
    guint32 time = 0;
};

}  // namespace

struct WindowShell::State {
    AppConfig config;
    ShellOptions options;
    std::weak_ptr<WindowShell> self;
    std::string token = random_token();
    WebKitWebContext* context = nullptr;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    bool view_handed_to_automation = false;
    Press press;
    int exit_code = 0;
    std::shared_ptr<PageDelivery> delivery;
    WindowDrawing drawing = WindowDrawing::accelerated;

    // ---- window ----

    Result<void> create_window();
    void serve_page();
    void window_command(WindowCommand command);
    bool pointer_button_down(guint button) const;
    void quit(int code);

    // ---- bridge ----

    void start_delivery();
    bool send_events(std::string entries);
    void on_message(JSCValue* value, WebKitScriptMessageReply* reply);
    bool from_page() const {
        const char* uri = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
        return uri != nullptr && is_page_address(uri);
    }
};

// ---- callbacks ----

namespace {

using State = WindowShell::State;

void serve_scheme(WebKitURISchemeRequest* request, gpointer data) {
    auto* state = static_cast<State*>(data);
    const PageFile* file = find_page_file(state->config.page_files, webkit_uri_scheme_request_get_path(request));
    auto bytes = file != nullptr ? decompress_page_file(*file) : Result<std::string>(make_error("no page entry"));
    if (!bytes) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, bytes.error().text.c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    auto* owned = new std::string(std::move(*bytes));
    GBytes* body = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                              [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, std::string(page_content_type(file->path)).c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(body);
}

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    auto* state = static_cast<State*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string_view address = uri != nullptr ? uri : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && may_show_in_window(address)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // Nothing but the page shows in the window. A web link that asks for a new window, or is clicked with
    // Ctrl or Shift, goes to the system's handler instead.
    bool link = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    guint modifiers = webkit_navigation_action_get_modifiers(action);
    bool outside = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
                   (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0;
    bool primary = webkit_navigation_action_get_mouse_button(action) <= 1;
    if (link && outside && primary && is_web_link(address) && state->options.opener)
        (void)state->options.opener->open_url(std::string(address));  // a handler that fails shows nothing
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    static_cast<State*>(data)->on_message(value, reply);
    return TRUE;
}

// The window's edge under the pointer, for resizing a frameless window; false inside.
bool resize_edge(State* state, gdouble x, gdouble y, GdkWindowEdge& edge) {
    GtkWindow* window = GTK_WINDOW(state->window);
    if (!gtk_window_get_resizable(window) || gtk_window_is_maximized(window)) return false;
    int width = gtk_widget_get_allocated_width(state->window);
    int height = gtk_widget_get_allocated_height(state->window);
    bool left = x < kResizeBorder, right = x >= width - kResizeBorder;
    bool top = y < kResizeBorder, bottom = y >= height - kResizeBorder;
    if (top && left) edge = GDK_WINDOW_EDGE_NORTH_WEST;
    else if (top && right) edge = GDK_WINDOW_EDGE_NORTH_EAST;
    else if (bottom && left) edge = GDK_WINDOW_EDGE_SOUTH_WEST;
    else if (bottom && right) edge = GDK_WINDOW_EDGE_SOUTH_EAST;
    else if (top) edge = GDK_WINDOW_EDGE_NORTH;
    else if (bottom) edge = GDK_WINDOW_EDGE_SOUTH;
    else if (left) edge = GDK_WINDOW_EDGE_WEST;
    else if (right) edge = GDK_WINDOW_EDGE_EAST;
    else return false;
    return true;
}

const char* edge_cursor(GdkWindowEdge edge) {
    switch (edge) {
        case GDK_WINDOW_EDGE_NORTH_WEST: return "nw-resize";
        case GDK_WINDOW_EDGE_NORTH_EAST: return "ne-resize";
        case GDK_WINDOW_EDGE_SOUTH_WEST: return "sw-resize";
        case GDK_WINDOW_EDGE_SOUTH_EAST: return "se-resize";
        case GDK_WINDOW_EDGE_NORTH: return "n-resize";
        case GDK_WINDOW_EDGE_SOUTH: return "s-resize";
        case GDK_WINDOW_EDGE_WEST: return "w-resize";
        default: return "e-resize";
    }
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* state = static_cast<State*>(data);
    GdkWindowEdge edge;
    if (event->type == GDK_BUTTON_PRESS && event->button == 1 && resize_edge(state, event->x, event->y, edge)) {
        gtk_window_begin_resize_drag(GTK_WINDOW(state->window), edge, static_cast<gint>(event->button),
                                     static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
        return TRUE;
    }
    // Kept for start_dragging, which the page asks for while this press is held.
    state->press = Press{true, event->button, event->x_root, event->y_root, event->time};
    return FALSE;
}

gboolean on_button_release(GtkWidget*, GdkEventButton*, gpointer data) {
    static_cast<State*>(data)->press.held = false;
    return FALSE;
}

gboolean on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
    auto* state = static_cast<State*>(data);
    GdkWindowEdge edge;
    GdkWindow* gdk_window = gtk_widget_get_window(state->window);
    if (gdk_window == nullptr) return FALSE;
    if (resize_edge(state, event->x, event->y, edge)) {
        GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(widget), edge_cursor(edge));
        gdk_window_set_cursor(gdk_window, cursor);
        if (cursor != nullptr) g_object_unref(cursor);
    } else {
        gdk_window_set_cursor(gdk_window, nullptr);
    }
    return FALSE;
}

void on_window_destroy(GtkWidget*, gpointer data) {
    auto* state = static_cast<State*>(data);
    state->window = nullptr;
    state->view = nullptr;
    state->delivery->close();
    gtk_main_quit();
}

void on_view_close(WebKitWebView*, gpointer data) {
    auto* state = static_cast<State*>(data);
    if (state->window != nullptr) gtk_widget_destroy(state->window);
}

// WebKitWebDriver asks for a browsing context: it gets our one window, once.
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    auto* state = static_cast<State*>(data);
    if (state->view == nullptr || state->view_handed_to_automation) return nullptr;
    state->view_handed_to_automation = true;
    return state->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, kProductName);
    webkit_application_info_set_version(info, 0, 2, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

void on_events_run(GObject* view, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value != nullptr) g_object_unref(value);
    if (error != nullptr) g_error_free(error);  // events are fire-and-forget
    static_cast<State*>(data)->delivery->batch_done();
}

}  // namespace

// ---- state ----

void State::start_delivery() {
    std::weak_ptr<WindowShell> weak = self;
    delivery = std::make_shared<PageDelivery>(
        PageDelivery::Limits{},
        [weak] {
            on_main_thread([weak] {
                if (auto shell = weak.lock()) shell->state_->delivery->flush();
            });
        },
        [this](std::string entries) { return send_events(std::move(entries)); });
}

bool State::send_events(std::string entries) {
    if (view == nullptr || !from_page()) return false;  // dropped: no page listens yet
    std::string batch = events_batch(entries);
    // Not text WebKit can take: dropped, as a batch that no page takes.
    if (!g_utf8_validate(batch.data(), static_cast<gssize>(batch.size()), nullptr)) return false;
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&arguments, "{sv}", "batch", g_variant_new_string(batch.c_str()));
    // Held here and let go after the call: a floating reference handed to WebKit is never let go, and every
    // batch stayed in memory.
    GVariant* args = g_variant_ref_sink(g_variant_builder_end(&arguments));
    webkit_web_view_call_async_javascript_function(view, kEventsFunction, -1, args, nullptr, nullptr, nullptr,
                                                   on_events_run, this);
    g_variant_unref(args);
    return true;
}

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
        if (loader != nullptr && gdk_pixbuf_loader_write(loader, config.window_icon_png.data(), config.window_icon_png.size(), nullptr) &&
            gdk_pixbuf_loader_close(loader, nullptr))
            gtk_window_set_icon(w, gdk_pixbuf_loader_get_pixbuf(loader));
        if (loader != nullptr) g_object_unref(loader);
    }

    // The window's own background, shown before the page paints.
    GtkCssProvider* css = gtk_css_provider_new();
    std::string rule = fmt::format("window {{ background-color: rgba({},{},{},{}); }}", wc.background.red,
                                   wc.background.green, wc.background.blue, wc.background.alpha / 255.0);
    gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    std::string script = bridge_script(wc.label, options.config_url, token);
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
    g_signal_connect(content, (std::string("script-message-with-reply-received::") + kMessageHandler).c_str(),
                     G_CALLBACK(on_script_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler, nullptr);

    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                        "is-controlled-by-automation", options.automation ? TRUE : FALSE, nullptr));
    g_object_unref(content);
    if (view == nullptr) return make_error("cannot create the web view");
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    GdkRGBA background{wc.background.red / 255.0, wc.background.green / 255.0, wc.background.blue / 255.0,
                       wc.background.alpha / 255.0};
    webkit_web_view_set_background_color(view, &background);

    g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), this);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), this);
    gtk_widget_add_events(GTK_WIDGET(view), GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), this);
    g_signal_connect(view, "button-release-event", G_CALLBACK(on_button_release), this);
    g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_motion), this);
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), this);

    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    if (wc.visible) gtk_widget_show_all(window);
    if (wc.focused) gtk_window_present(w);
    return {};
}

void State::serve_page() {
    webkit_web_view_load_uri(view, (std::string(kPageOrigin) + std::string(config.window.entry)).c_str());
}

bool State::pointer_button_down(guint button) const {
    GdkWindow* gdk_window = gtk_widget_get_window(window);
    if (gdk_window == nullptr || button < 1 || button > 5) return false;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(window)));
    GdkModifierType mask{};
    gdk_window_get_device_position(gdk_window, pointer, nullptr, nullptr, &mask);
    return (mask & (GDK_BUTTON1_MASK << (button - 1))) != 0;
}

void State::window_command(WindowCommand command) {
    if (window == nullptr) return;
    GtkWindow* w = GTK_WINDOW(window);
    switch (command) {
        case WindowCommand::minimize: gtk_window_iconify(w); break;
        case WindowCommand::toggle_maximize:
            if (gtk_window_is_maximized(w)) gtk_window_unmaximize(w);
            else gtk_window_maximize(w);
            break;
        case WindowCommand::close: gtk_window_close(w); break;
        case WindowCommand::start_dragging:
            // Only while the press that asked for it is still held, by the pointer itself: a move started
            // after the release would leave the window stuck to the pointer.
            if (press.held && pointer_button_down(press.button))
                gtk_window_begin_move_drag(w, static_cast<gint>(press.button), static_cast<gint>(press.x_root),
                                           static_cast<gint>(press.y_root), press.time);
            break;
    }
}

void State::quit(int code) {
    exit_code = code;
    if (window != nullptr) gtk_widget_destroy(window);  // its destroy handler stops the loop
    else gtk_main_quit();
}

void State::on_message(JSCValue* value, WebKitScriptMessageReply* reply) {
    std::string command = jsc_value_is_object(value) ? js_string_property(value, "cmd") : std::string();
    // Only the bridge script of the page's own main frame holds the token; anyone else is refused outright.
    if (!jsc_value_is_object(value) || js_string_property(value, "token") != token || !from_page()) {
        webkit_script_message_reply_return_error_message(reply, acl_refused_text(command).c_str());
        return;
    }
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value), delivery);
    auto payload = payload_from_json_text(js_string_property(value, "args"));
    const json& args = payload.value;

    if (is_shell_command(command)) {
        auto granted = granted_window_command(config, command);
        if (!granted) {
            pending->answer(Reply::failure(acl_refused_text(command)));
            return;
        }
        if (args.is_object() && args.contains("label") && args["label"] != json(std::string(config.window.label))) {
            pending->answer(Reply::failure("window not found"));
            return;
        }
        pending->answer(Reply::success("null"));
        // After the answer is on its way: closing ends the process.
        auto command_kind = *granted;
        delivery->push_step([this, command_kind] { window_command(command_kind); });
        return;
    }

    Request request;
    request.command = command;
    request.payload = std::move(payload);
    request.app = self.lock();
    request.reply = [pending](Reply r) { pending->answer(r); };
    if (!options.command_handler(std::move(request))) pending->answer(Reply::failure(not_found_text(command)));
}

// ---- shell ----

Result<std::shared_ptr<WindowShell>> WindowShell::build(const AppConfig& config, ShellOptions options) {
    WindowDrawing drawing = choose_window_drawing(read_graphics_facts());
    use_window_drawing(drawing);
    if (!gtk_init_check(nullptr, nullptr)) return make_error("cannot open the display (gtk_init_check failed)");
    std::shared_ptr<WindowShell> shell(new WindowShell());
    shell->state_ = std::make_unique<State>(State{.config = config, .options = std::move(options), .drawing = drawing});
    State& s = *shell->state_;
    s.self = shell;
    s.start_delivery();
    s.context = webkit_web_context_new();
    if (s.context == nullptr) return make_error("cannot create the web context");
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(s.context);
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kPageScheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kPageScheme).c_str());
    webkit_web_context_register_uri_scheme(s.context, std::string(kPageScheme).c_str(), serve_scheme, &s, nullptr);
    if (s.options.automation) {
        webkit_web_context_set_automation_allowed(s.context, TRUE);
        g_signal_connect(s.context, "automation-started", G_CALLBACK(on_automation_started), &s);
    }
    return shell;
}

WindowShell::~WindowShell() = default;

int WindowShell::run() {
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
    std::weak_ptr<WindowShell> weak = state_->self;
    on_main_thread([weak, code] {
        if (auto shell = weak.lock()) shell->state_->quit(code);
    });
}

Opener* WindowShell::opener() { return state_->options.opener.get(); }

std::filesystem::path WindowShell::resource_dir() const { return resource_folder(); }

}  // namespace quarn
