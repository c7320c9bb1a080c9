/*
 * Gives a frameless window its edges and its moves. Pointer presses and motion on the view are
 * watched, so a 5-pixel band at each edge shows a resize cursor and starts a resize drag. Any
 * other press is recorded in state.press. window_command runs the page's window commands on the
 * GTK window. Its start_dragging case uses the recorded press, checked against the pointer's real
 * button state, to begin a move.
 */
#include "app/gtk/window_state.hpp"

namespace quarn {

namespace {

using State = WindowShell::State;

constexpr int kResizeBorder = 5;  // pixels at the window's edge that resize a frameless window

// The window's edge under the pointer, for resizing a frameless window; false inside.
bool resize_edge(State* state, gdouble x, gdouble y, GdkWindowEdge& edge) {
    GtkWindow* window = GTK_WINDOW(state->window);
    // A fixed-size or maximized window has no resize band, so the whole view counts as inside.
    if (!gtk_window_get_resizable(window) || gtk_window_is_maximized(window)) return false;
    int width = gtk_widget_get_allocated_width(state->window);
    int height = gtk_widget_get_allocated_height(state->window);
    // Corners win over sides: in an 800x600 window, x=2, y=598 is both bottom and left, which
    // gives SOUTH_WEST.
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
    // Only a left-button single press inside the band starts a resize; returning TRUE keeps that
    // press from the page.
    if (event->type == GDK_BUTTON_PRESS && event->button == 1 && resize_edge(state, event->x, event->y, edge)) {
        gtk_window_begin_resize_drag(GTK_WINDOW(state->window), edge, static_cast<gint>(event->button),
                                     static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
        return TRUE;
    }
    // Kept for start_dragging, which the page asks for while this press is held.
    state->press = Press{true, event->button, event->x_root, event->y_root, event->time};
    // FALSE lets the press reach the page, which may then ask for start_dragging.
    return FALSE;
}

gboolean on_button_release(GtkWidget*, GdkEventButton*, gpointer data) {
    // Clears held, so a start_dragging that arrives after the release does nothing.
    static_cast<State*>(data)->press.held = false;
    return FALSE;
}

gboolean on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
    auto* state = static_cast<State*>(data);
    GdkWindowEdge edge;
    GdkWindow* gdk_window = gtk_widget_get_window(state->window);
    // There is no GdkWindow before the widget is realized, so there is nothing to set a cursor on.
    if (gdk_window == nullptr) return FALSE;
    if (resize_edge(state, event->x, event->y, edge)) {
        GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(widget), edge_cursor(edge));
        gdk_window_set_cursor(gdk_window, cursor);
        if (cursor != nullptr) g_object_unref(cursor);
    } else {
        // Null goes back to the inherited cursor once the pointer leaves the band.
        gdk_window_set_cursor(gdk_window, nullptr);
    }
    return FALSE;
}

}  // namespace

void watch_frame_edges(State& state) {
    GtkWidget* view = GTK_WIDGET(state.view);
    gtk_widget_add_events(view, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), &state);
    g_signal_connect(view, "button-release-event", G_CALLBACK(on_button_release), &state);
    g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_motion), &state);
}

bool State::pointer_button_down(guint button) const {
    GdkWindow* gdk_window = gtk_widget_get_window(window);
    // Only buttons 1 to 5 have a GDK mask bit; any other button reports as up.
    if (gdk_window == nullptr || button < 1 || button > 5) return false;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(window)));
    GdkModifierType mask{};
    gdk_window_get_device_position(gdk_window, pointer, nullptr, nullptr, &mask);
    // The button masks are consecutive from GDK_BUTTON1_MASK: button 3 tests GDK_BUTTON1_MASK <<
    // 2, which is GDK_BUTTON3_MASK.
    return (mask & (GDK_BUTTON1_MASK << (button - 1))) != 0;
}

void State::window_command(WindowCommand command) {
    // After destroy the window pointer is null, so commands still queued behind it do nothing.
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

}  // namespace quarn
