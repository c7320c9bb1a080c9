/*
 * Reads a launcher file as text only when it is a regular file that reads through and is valid
 * UTF-8, then parses that text as one JSON value. The parser's callback counts open arrays and
 * objects and screens the keys of the outermost object. It raises a flag instead of stopping the
 * parse, and a raised flag or a discarded value answers none.
 */
#include "commands/stored_json.hpp"

#include <iterator>

#include "lib/json_text.hpp"
#include "platform/file_system.hpp"
#include "platform/input_file_stream.hpp"
#include "platform/utf8.hpp"

namespace quarn {

std::optional<std::string> read_utf8_file(const std::filesystem::path& path) {
    // A folder or a missing path answers none before any open is tried.
    if (!entry_status(path).is_file()) return std::nullopt;
    InputFileStream in(path);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A read error partway through and invalid UTF-8 both answer none, so a caller never sees
    // partial text.
    if (in.read_failed() || !is_valid_utf8(text)) return std::nullopt;
    return text;
}

std::optional<json> parse_stored_json(std::string_view text, const std::function<bool(const std::string&)>& on_top_key) {
    // The parser would skip a byte-order mark; the file format does not allow one.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
    std::size_t depth = 0;
    bool refused = false;
    json::parser_callback_t callback = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
            case json::parse_event_t::array_start:
                // The flag is raised past the limit but the callback still answers true, so
                // parsing goes on and the value is dropped afterwards.
                if (++depth > kJsonDepthLimit) refused = true;
                break;
            case json::parse_event_t::object_end:
            case json::parse_event_t::array_end: --depth; break;
            case json::parse_event_t::key:
                // Depth 1 means keys of the outermost object; an empty on_top_key refuses nothing.
                if (depth == 1 && on_top_key && !on_top_key(parsed.get<std::string>())) refused = true;
                break;
            default: break;
        }
        return true;
    };
    // With exceptions off, a syntax error or trailing text gives a discarded value rather than a
    // throw.
    json value = json::parse(text.begin(), text.end(), callback, false);
    if (refused || value.is_discarded()) return std::nullopt;
    return value;
}

}  // namespace quarn
