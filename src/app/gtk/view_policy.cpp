#include <string>
#include <string_view>
#include <vector>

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
    std::vector<WebKitContextMenuItem*> dropped;
    for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; item = item->next) {
        auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
        if (!is_editing_action(webkit_context_menu_item_get_stock_action(entry))) dropped.push_back(entry);
    }
    for (auto* entry : dropped) webkit_context_menu_remove(menu, entry);
    return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

}  // namespace

void keep_view_to_the_page(State& state) {
    g_signal_connect(state.view, "decide-policy", G_CALLBACK(decide_policy), &state);
    g_signal_connect(state.view, "context-menu", G_CALLBACK(on_context_menu), &state);
}

}  // namespace quarn
