#include <memory>
#include <string>

#include "app/bridge_rules.hpp"
#include "app/gtk/window_state.hpp"

namespace quarn {

namespace {

using State = WindowShell::State;

void on_events_run(GObject* view, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value != nullptr) g_object_unref(value);
    if (error != nullptr) g_error_free(error);  // events are fire-and-forget
    static_cast<State*>(data)->delivery->batch_done();
}

}  // namespace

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
    std::string body = events_script(entries);
    webkit_web_view_call_async_javascript_function(view, body.c_str(), static_cast<gssize>(body.size()), nullptr,
                                                   nullptr, nullptr, nullptr, on_events_run, this);
    return true;
}

}  // namespace quarn
