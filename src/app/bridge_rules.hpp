#pragma once
// The shell side of the page bridge that needs no window: which calls the page may make, which
// addresses it may show and which it hands to the system, and the script the page gets at document start.

#include <optional>
#include <string>
#include <string_view>

#include "app/app_config.hpp"

namespace quarn {

// The page's own origin: the embedded files are served from app://localhost/.
inline constexpr std::string_view kPageScheme = "app";
inline constexpr std::string_view kPageOrigin = "app://localhost";

// A page call that names a shell facility ("plugin:...") rather than a launcher command.
bool is_shell_command(std::string_view name);

// The granted window command of that name, or none (then the call is refused with acl_refused_text).
std::optional<WindowCommand> granted_window_command(const AppConfig& config, std::string_view name);

std::string acl_refused_text(std::string_view name);  // "Command {} not allowed by ACL"

// True for the embedded page's own addresses (app://localhost/...). Everything else is another origin.
bool is_page_address(std::string_view uri);

// Addresses that may show inside the window: the page's own, and about:blank / about:srcdoc, which
// take the origin of the document that made them.
bool may_show_in_window(std::string_view uri);

// Links the system opens in its own handler instead of the window: http, https, mailto, tel.
bool is_web_link(std::string_view uri);

// One event as the page's bridge takes it in a batch (its payload must be a JSON text), and the batch of them
// (entries joined by commas) as the JSON text the page parses. The batch goes to the page as the argument
// `batch` of kEventsFunction, whose promise settles once the page has delivered every event of it. The batch is
// data, never part of a script: WebKit keeps the compiled code of every script text it has run, so a flood of
// distinct scripts would stay in the web process, while the one body is compiled once.
std::string event_entry(std::string_view event, std::string_view payload_json);
std::string events_batch(std::string_view entries);
inline constexpr const char* kEventsFunction =
    "return window.__QUARN_EVENTS__ ? window.__QUARN_EVENTS__(batch) : null;";

// The script run at document start in the page's main frame. `token` binds calls to that script.
std::string bridge_script(std::string_view label, std::string_view config_url, std::string_view token);

}  // namespace quarn
