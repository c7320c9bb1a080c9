#include <string>
#include <string_view>

#include "app/bridge_rules.hpp"
#include "app/gtk/window_state.hpp"

namespace quarn {

namespace {

using State = WindowShell::State;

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

bool is_editing_action(WebKitContextMenuAction action) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_CUT:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
        case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL: return true;
        default: return false;
    }
}

// The view's own menu offers Back, Forward, Stop and Reload, and a reload restarts the page in the middle of a
// running flow: only the editing entries of a text field or a selection stay, and no menu when none is left.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
    GList* items = webkit_context_menu_get_items(menu);
    GList* kept = nullptr;
    for (GList* item = items; item != nullptr; item = item->next) {
        auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
        if (is_editing_action(webkit_context_menu_item_get_stock_action(entry)))
            kept = g_list_append(kept, g_object_ref(entry));
    }
    webkit_context_menu_remove_all(menu);
    for (GList* item = kept; item != nullptr; item = item->next) {
        webkit_context_menu_append(menu, WEBKIT_CONTEXT_MENU_ITEM(item->data));
        g_object_unref(item->data);
    }
    const bool nothing_left = kept == nullptr;
    g_list_free(kept);
    return nothing_left ? TRUE : FALSE;
}

}  // namespace

void keep_view_to_the_page(State& state) {
    g_signal_connect(state.view, "decide-policy", G_CALLBACK(decide_policy), &state);
    g_signal_connect(state.view, "context-menu", G_CALLBACK(on_context_menu), &state);
}

}  // namespace quarn
