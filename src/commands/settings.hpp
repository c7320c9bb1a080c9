#pragma once
// The user's settings and signed-in account, kept in settings.json in the data folder.

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/dispatch.hpp"
#include "lib/result.hpp"

namespace quarn {

struct LauncherSettings {
    std::string nickname = "Player";
    std::uint32_t min_memory = 1024;
    std::uint32_t max_memory = 4096;
    bool show_console = false;
    std::string launch_args;
    std::string access_token;
    std::string client_token;
    std::string account_id;
    std::string account_name;

    bool operator==(const LauncherSettings&) const = default;
};

// The record from a parsed value: an object (absent keys take the default, unknown keys are skipped) or an
// array of at most nine values in key order. Fails with the reader's text ("invalid type: ..., expected
// struct LauncherSettings", "invalid value: integer `-1`, expected u32", ...). Tokens are taken as they are.
Result<LauncherSettings> read_launcher_settings(const json& value);

// The record from the text of settings.json: also refuses repeated keys, a byte-order mark and text after
// the value, and turns protected tokens back (one that cannot be unprotected reads as empty).
Result<LauncherSettings> read_launcher_settings_text(std::string_view text);

// The nine keys in order, compact, tokens in the clear: the answer of load_settings.
ordered_json to_json_value(const LauncherSettings& settings);

// The file layout: indented by two spaces, LF line ends, no line end after the closing brace, tokens
// protected. Fails when a token cannot be protected.
Result<std::string> settings_file_text(const LauncherSettings& settings);

template <>
struct ArgReader<LauncherSettings> {
    static Result<LauncherSettings> read(const json& value) { return read_launcher_settings(value); }
};

// The stored record, or the default record when there is no usable settings.json. Never fails.
Result<LauncherSettings> load_settings();

// Replaces settings.json in one step: a failed save leaves the previous file as it was.
Result<void> save_settings(LauncherSettings settings);

}  // namespace quarn
