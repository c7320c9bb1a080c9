/*
 * Reads and writes the launcher's settings record in settings.json in the data folder.
 * load_settings reads the file, and read_launcher_settings_text refuses repeated known keys and
 * unusable text. read_launcher_settings then fills the record from an object or an array through
 * read_field, and the two tokens are unprotected on the way in. save_settings goes the other way:
 * settings_file_text protects the tokens and prints the record, then write_file_atomically stores
 * it. kKeys fixes both the array order and the index each key maps to in read_field.
 */
#include "commands/settings.hpp"

#include <algorithm>
#include <array>
#include <set>

#include <fmt/format.h>

#include "commands/stored_json.hpp"
#include "lib/atomic_file.hpp"
#include "lib/base64.hpp"
#include "lib/data_dir.hpp"
#include "platform/file_system.hpp"
#include "platform/token_protector.hpp"

namespace quarn {

namespace {

constexpr const char* kRecordName = "struct LauncherSettings";
constexpr const char* kArrayTooLong = "fewer elements in array";
constexpr const char* kProtectFailed = "could not protect the account tokens: {}";
constexpr const char* kTextRefused = "settings.json is not a settings record";
// The mark of a protected token; a plain token (an older file, one edited by hand) has none.
constexpr std::string_view kProtectedMark = "protected:";

// A key's position here is the index read_field switches on, and to_json_value writes the same
// nine keys in the same order, so a new key must be added to all three in step.
constexpr std::array<const char*, 9> kKeys = {"nickname",    "minMemory",   "maxMemory", "showConsole", "launchArgs",
                                              "accessToken", "clientToken", "accountId", "accountName"};

// Index 8, and anything above it, falls to account_name; callers pass only 0 through 8. Example:
// index 2 reads the value as a u32 into max_memory, and -1 fails with the reader's text.
Result<void> read_field(LauncherSettings& s, std::size_t index, const json& value) {
    auto text = [&](std::string& field) -> Result<void> {
        auto r = read_string(value);
        if (!r) return std::move(r).error();
        field = std::move(*r);
        return {};
    };
    auto number = [&](std::uint32_t& field) -> Result<void> {
        auto r = read_u32(value);
        if (!r) return std::move(r).error();
        field = *r;
        return {};
    };
    switch (index) {
        case 0: return text(s.nickname);
        case 1: return number(s.min_memory);
        case 2: return number(s.max_memory);
        case 3: {
            auto r = read_bool(value);
            if (!r) return std::move(r).error();
            s.show_console = *r;
            return {};
        }
        case 4: return text(s.launch_args);
        case 5: return text(s.access_token);
        case 6: return text(s.client_token);
        case 7: return text(s.account_id);
        default: return text(s.account_name);
    }
}

// A token without the mark is returned unchanged. With the mark, the rest is Base64-decoded and
// unprotected, and a failure at either step yields an empty token rather than an error.
std::string unprotect_token(const std::string& stored, TokenProtector& protector) {
    if (stored.compare(0, kProtectedMark.size(), kProtectedMark) != 0) return stored;
    auto bytes = base64_decode(std::string_view(stored).substr(kProtectedMark.size()));
    if (!bytes) return {};
    return protector.unprotect(*bytes).value_or(std::string());
}

Result<std::string> protect_token(const std::string& token, TokenProtector& protector) {
    // An empty token is stored empty and without the mark, so unprotect_token returns it as it is
    // on the next read.
    if (token.empty()) return std::string();
    std::string error;
    auto sealed = protector.protect(token, error);
    if (!sealed) return make_error(fmt::format(kProtectFailed, error));
    return std::string(kProtectedMark) + base64_encode(*sealed);
}

std::filesystem::path settings_path() { return launcher_data_dir() / "settings.json"; }

}  // namespace

Result<LauncherSettings> read_launcher_settings(const json& value) {
    LauncherSettings s;
    if (value.is_array()) {
        // An array longer than nine is refused before any element is read. A shorter one fills the
        // first fields in key order and leaves the rest at their defaults; for example, ["Alex",
        // 512] sets only nickname and min_memory.
        if (value.size() > kKeys.size()) return make_error(invalid_length_text(value.size(), kArrayTooLong));
        for (std::size_t i = 0; i < value.size(); ++i)
            if (auto r = read_field(s, i, value[i]); !r) return r.error();
        return s;
    }
    if (!value.is_object()) return make_error(invalid_type_text(value, kRecordName));
    // Members are met in byte order of their keys, so with several bad values the first of those is named.
    for (const auto& [key, member] : value.items()) {
        auto known = std::find(kKeys.begin(), kKeys.end(), key);
        // An unknown key is skipped without error.
        if (known == kKeys.end()) continue;
        if (auto r = read_field(s, static_cast<std::size_t>(known - kKeys.begin()), member); !r) return r.error();
    }
    return s;
}

Result<LauncherSettings> read_launcher_settings_text(std::string_view text) {
    std::set<std::string> seen;
    std::string duplicate;
    // The callback sees each key as it is parsed. Returning false on the second sight of a known
    // key stops parsing, and the duplicate is then reported ahead of the general refusal. Repeated
    // unknown keys pass.
    auto value = parse_stored_json(text, [&](const std::string& key) {
        bool known = std::find(kKeys.begin(), kKeys.end(), key) != kKeys.end();
        if (known && !seen.insert(key).second) {
            duplicate = key;
            return false;
        }
        return true;
    });
    if (!duplicate.empty()) return make_error(duplicate_field_text(duplicate));
    if (!value) return make_error(kTextRefused);
    auto settings = read_launcher_settings(*value);
    if (!settings) return settings;
    // Tokens are unprotected only after the record reads successfully; a record the reader refuses
    // returns before any protector is made.
    auto protector = make_token_protector();
    settings->access_token = unprotect_token(settings->access_token, *protector);
    settings->client_token = unprotect_token(settings->client_token, *protector);
    return settings;
}

ordered_json to_json_value(const LauncherSettings& s) {
    ordered_json out = ordered_json::object();
    out["nickname"] = s.nickname;
    out["minMemory"] = s.min_memory;
    out["maxMemory"] = s.max_memory;
    out["showConsole"] = s.show_console;
    out["launchArgs"] = s.launch_args;
    out["accessToken"] = s.access_token;
    out["clientToken"] = s.client_token;
    out["accountId"] = s.account_id;
    out["accountName"] = s.account_name;
    return out;
}

Result<std::string> settings_file_text(const LauncherSettings& settings) {
    auto protector = make_token_protector();
    auto record = to_json_value(settings);
    for (const char* key : {"accessToken", "clientToken"}) {
        // record[key] holds the plain token that to_json_value wrote, so the string read cannot
        // fail here. A protection failure on either token fails the whole file text.
        auto stored = protect_token(record[key].get<std::string>(), *protector);
        if (!stored) return std::move(stored).error();
        record[key] = std::move(*stored);
    }
    // Every value is a scalar, so the two-space dump is the file's layout: "{", one member a line with a
    // space after each colon, "}" with no line end after it.
    return record.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

Result<LauncherSettings> load_settings() {
    auto text = read_utf8_file(settings_path());
    // A file that cannot be read and one whose text is refused both fall back to the default
    // record; the file on disk stays as it is until the next save.
    if (!text) return LauncherSettings{};
    auto settings = read_launcher_settings_text(*text);
    if (!settings) return LauncherSettings{};
    return settings;
}

Result<void> save_settings(LauncherSettings settings) {
    // The result of create_folders is not checked here; only the text and the write can fail the
    // save.
    create_folders(launcher_data_dir());
    auto text = settings_file_text(settings);
    if (!text) return std::move(text).error();
    return write_file_atomically(settings_path(), *text);
}

}  // namespace quarn
