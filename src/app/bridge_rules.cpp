/*
 * Decides, without any window, what the page may do. Calls named with the plugin: prefix are shell
 * calls, granted only when AppConfig lists them. Addresses are sorted into the page's own origin,
 * the blank documents allowed in the window, or web links handed to the system. Events are framed
 * as one JSON array for the bridge to deliver. The bridge script is a fixed JavaScript template
 * into which the token, label and config URL are spliced as JSON string literals.
 */
#include "app/bridge_rules.hpp"

#include <fmt/format.h>

#include "lib/json_read.hpp"

namespace quarn {

namespace {

// Formatted at run time by acl_refused_text; the single {} takes the refused command name, e.g.
// plugin:window|close.
constexpr std::string_view kAclRefused = "Command {} not allowed by ACL";

bool starts_with_ci(std::string_view text, std::string_view prefix) {
    // A text shorter than the prefix can never match, and returning early keeps text[i] in bounds.
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The page's bridge. Captured at document start, before any page code runs, so the page cannot swap the
// message handler under it; the token ties every call to this script, which only the page's own main
// frame gets (frames of other origins see the message handler but not the token).
constexpr std::string_view kBridgeScript = R"JS((() => {
  "use strict";
  if (window.__QUARN_IPC__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quarn;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const token = @TOKEN@;
  const label = @LABEL@;
  const listeners = new Map();  // event name -> (listener id -> callback)
  const callbacks = new Map();  // event name -> the callbacks as an array, made anew on each change
  let nextListener = 1;

  // A backend failure rejects with its text; one in which the server refused the call's credentials rejects
  // with an Error of that text marked `refused`. A failure of the bridge itself (arguments JSON cannot carry, a
  // refused message) rejects as it was raised: the page alone turns a failure into text.
  function invoke(cmd, args) {
    let text;
    try {
      text = JSON.stringify(args === undefined ? {} : args);
    } catch (e) {
      return Promise.reject(e);
    }
    return post({ token, cmd: String(cmd), args: text === undefined ? "{}" : text }).then((answer) => {
      const decoded = JSON.parse(answer);
      if (Object.prototype.hasOwnProperty.call(decoded, "err")) {
        if (decoded.refused !== true) throw decoded.err;
        const refusal = new Error(decoded.err);
        refusal.refused = true;
        throw refusal;
      }
      return decoded.ok;
    });
  }

  function listen(event, callback) {
    const name = String(event);
    const id = nextListener++;
    let byId = listeners.get(name);
    if (!byId) listeners.set(name, (byId = new Map()));
    byId.set(id, callback);
    callbacks.set(name, Array.from(byId.values()));
    return Promise.resolve(() => {
      if (byId.delete(id)) callbacks.set(name, Array.from(byId.values()));
    });
  }

  // Events arrive in batches, one JSON text [name, payload, name, payload, ...] in the order they were
  // emitted; each one reaches its listeners on its own before the next. A long batch is delivered in
  // slices, so the page still paints and answers in between; the promise settles once every event of the
  // batch has been delivered, and only then does the shell send the next batch.
  const kMinSliceMs = 16;
  const kMaxSliceMs = 100;
  const yieldToPage = () => new Promise((resolve) => setTimeout(resolve, 0));
  function deliver(name, payload) {
    const current = callbacks.get(name);
    if (!current || current.length === 0) return;
    for (const callback of current) {
      try {
        callback(payload);
      } catch (e) {
        console.error(e);
      }
    }
  }
  let sliceMs = kMinSliceMs;
  async function deliverBatch(batchText) {
    let batch;
    try {
      batch = JSON.parse(batchText);
    } catch (e) {
      console.error(e);
      return;
    }
    let sliceEnd = performance.now() + sliceMs;
    for (let i = 0; i + 1 < batch.length; i += 2) {
      if (performance.now() > sliceEnd) {
        const paused = performance.now();
        await yieldToPage();
        // A slice lasts about as long as the page's own work took meanwhile (painting, mostly), so a page that
        // is slow to paint still drains its events.
        const resumed = performance.now();
        sliceMs = Math.min(kMaxSliceMs, Math.max(kMinSliceMs, resumed - paused));
        sliceEnd = resumed + sliceMs;
      }
      deliver(batch[i], batch[i + 1]);
    }
  }
  let delivering = Promise.resolve();
  Object.defineProperty(window, "__QUARN_EVENTS__", {
    value: (batch) => (delivering = delivering.then(() => deliverBatch(batch))),
  });

  Object.defineProperty(window, "__QUARN_IPC__", {
    value: Object.freeze({ invoke, listen, label, configUrl: @CONFIG_URL@ }),
    enumerable: true,
  });

  // The system web view has no native drag regions. A primary press directly on an element that carries
  // data-quarn-drag-region (not "false") moves the window; a double press toggles maximize. Presses on
  // the element's children (buttons and the like) are theirs.
  document.addEventListener(
    "mousedown",
    (e) => {
      if (e.button !== 0 || !(e.target instanceof Element)) return;
      const marker = e.target.getAttribute("data-quarn-drag-region");
      if (marker === null || marker === "false") return;
      e.preventDefault();
      const cmd = e.detail === 2 ? "plugin:window|toggle_maximize" : "plugin:window|start_dragging";
      invoke(cmd, { label }).catch(() => {});
    },
    true);
})();
)JS";

// The search resumes after the inserted text, so a replacement that itself contains the marker is
// not expanded again: each marker present in the original text is replaced once.
void replace_all(std::string& text, std::string_view from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

// substr clamps to the name's length, so a name shorter than seven characters simply fails; the
// prefix match is case-sensitive.
bool is_shell_command(std::string_view name) { return name.substr(0, 7) == "plugin:"; }

// Exact, case-sensitive comparison against the config's pairs; an unlisted plugin: name gives
// nullopt.
std::optional<WindowCommand> granted_window_command(const AppConfig& config, std::string_view name) {
    for (const auto& [granted, command] : config.window_commands)
        if (granted == name) return command;
    return std::nullopt;
}

std::string acl_refused_text(std::string_view name) { return fmt::format(fmt::runtime(kAclRefused), name); }

bool is_page_address(std::string_view uri) {
    const std::string origin = std::string(kPageOrigin);
    if (!starts_with_ci(uri, origin)) return false;
    // "app://localhost.example/" or "app://localhost:80/" are other origins.
    return uri.size() == origin.size() || uri[origin.size()] == '/' || uri[origin.size()] == '?' ||
           uri[origin.size()] == '#';
}

// The two about: addresses must match exactly and with the same case, so "about:blank#top" is not
// allowed in the window.
bool may_show_in_window(std::string_view uri) {
    return is_page_address(uri) || uri == "about:blank" || uri == "about:srcdoc";
}

bool is_web_link(std::string_view uri) {
    for (std::string_view scheme : {"http:", "https:", "mailto:", "tel:"})
        if (starts_with_ci(uri, scheme)) return true;
    return false;
}

// Nothing here checks payload_json, so it must already be a JSON text. Event "progress" with
// payload {"p":1} gives "progress",{"p":1}; the caller joins several entries with commas.
std::string event_entry(std::string_view event, std::string_view payload_json) {
    return to_json_text(json(std::string(event))) + "," + std::string(payload_json);
}

// Only brackets are added, so entries must have no leading or trailing comma. Empty entries give
// [], for which the bridge's loop delivers nothing.
std::string events_batch(std::string_view entries) {
    std::string batch = "[";
    batch += entries;
    batch += "]";
    return batch;
}

// The token, label and config URL are each inserted as JSON-encoded string literals, e.g. label
// main becomes "main", with quotes and backslashes escaped.
std::string bridge_script(std::string_view label, std::string_view config_url, std::string_view token) {
    std::string script(kBridgeScript);
    // JSON texts are valid JavaScript literals.
    replace_all(script, "@TOKEN@", to_json_text(json(std::string(token))));
    replace_all(script, "@LABEL@", to_json_text(json(std::string(label))));
    replace_all(script, "@CONFIG_URL@", to_json_text(json(std::string(config_url))));
    return script;
}

}  // namespace quarn
