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

}  // namespace quarn
