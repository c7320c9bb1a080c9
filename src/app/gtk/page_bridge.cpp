/*
 * Receives the page's script messages and answers them. A message must carry the shell's token and
 * arrive while the view shows the page address, or it is refused. Window commands granted by the
 * config are answered and then run on the delivery queue. All other commands become a Request for
 * the command handler. Its reply goes through a PendingReply, which returns it to WebKit through
 * the same delivery queue as events, so an answer never overtakes events emitted before it.
 */
#include <memory>
#include <string>

#include "app/bridge_rules.hpp"
#include "app/gtk/window_state.hpp"
#include "lib/json_read.hpp"
#include "lib/json_text.hpp"

namespace quarn {

namespace {

using State = WindowShell::State;

constexpr const char* kMessageHandler = "quarn";

// Returns the named property as text, or an empty string when it is missing or not a string; the
// property value is unreffed either way.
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
    // Takes its own references on the reply and the JS context, so both outlive the signal handler
    // that created the object.
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context, std::shared_ptr<PageDelivery> delivery)
        : reply_(webkit_script_message_reply_ref(reply)),
          context_(JSC_CONTEXT(g_object_ref(context))),
          delivery_(std::move(delivery)) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    // The last owner may be a worker thread holding request.reply, so the final unrefs are posted
    // to the main thread instead of done here.
    ~PendingReply() {
        auto* reply = reply_;
        auto* context = context_;
        on_main_thread([reply, context] {
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    }

    // {"ok":VALUE} or {"err":"TEXT"[,"refused":true]}: the bridge script resolves or rejects with it.
    void answer(const Reply& r) {
        std::string envelope = "{" + reply_members(r) + "}";
        auto* reply = reply_;
        auto* context = context_;
        // Extra references for the queued step, which drops them after returning the value; the
        // object's own references stay for its destructor.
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

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    static_cast<State*>(data)->on_message(value, reply);
    return TRUE;
}

}  // namespace

void connect_bridge(State& state, WebKitUserContentManager* content) {
    g_signal_connect(content, (std::string("script-message-with-reply-received::") + kMessageHandler).c_str(),
                     G_CALLBACK(on_script_message), &state);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler, nullptr);
}

bool State::from_page() const {
    const char* uri = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
    return uri != nullptr && is_page_address(uri);
}

void State::on_message(JSCValue* value, WebKitScriptMessageReply* reply) {
    std::string command = jsc_value_is_object(value) ? js_string_property(value, "cmd") : std::string();
    // Only the bridge script of the page's own main frame holds the token; anyone else is refused outright.
    if (!jsc_value_is_object(value) || js_string_property(value, "token") != token || !from_page()) {
        webkit_script_message_reply_return_error_message(reply, acl_refused_text(command).c_str());
        return;
    }
    // Created only after the checks, so a refused message is answered directly with an error and
    // never goes through the queue.
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value), delivery);
    auto payload = payload_from_json_text(js_string_property(value, "args"));
    const json& args = payload.value;

    if (is_shell_command(command)) {
        auto granted = granted_window_command(config, command);
        if (!granted) {
            pending->answer(Reply::failure(acl_refused_text(command)));
            return;
        }
        // A label that differs from this window's is answered as a missing window; a missing
        // label, or args that are not an object, pass.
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
    // The handler may answer later, from another thread, through request.reply. When the command
    // is not in its table it returns false, and the page gets the not-found text.
    if (!options.command_handler(std::move(request))) pending->answer(Reply::failure(not_found_text(command)));
}

}  // namespace quarn
