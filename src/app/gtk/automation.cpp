/*
 * Lets WebKitWebDriver drive the window when automation is switched on. allow_automation marks the
 * context as automatable. Each session it starts is named with the product and the launcher
 * version, and on its first create-web-view request it gets the shell's single view.
 */
#include "app/gtk/window_state.hpp"
#include "lib/app_identity.hpp"

namespace quarn {

namespace {

using State = WindowShell::State;

// WebKitWebDriver asks for a browsing context: it gets our one window, once.
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    auto* state = static_cast<State*>(data);
    // A second request, or one that comes before create_window has made the view, gets null, so no
    // session ever gets a fresh view.
    if (state->view == nullptr || state->view_handed_to_automation) return nullptr;
    state->view_handed_to_automation = true;
    return state->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, kProductName);
    webkit_application_info_set_version(info, kLauncherVersionMajor, kLauncherVersionMinor, kLauncherVersionPatch);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

}  // namespace

void allow_automation(State& state) {
    webkit_web_context_set_automation_allowed(state.context, TRUE);
    g_signal_connect(state.context, "automation-started", G_CALLBACK(on_automation_started), &state);
}

}  // namespace quarn
