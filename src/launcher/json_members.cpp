#include "launcher/json_members.hpp"

#include <fmt/format.h>

namespace quarn {

Result<json> parse_json_text(std::string_view text) {
    try {
        return json::parse(text);
    } catch (const json::parse_error& e) {
        // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." -> the part after the tag.
        std::string what = e.what();
        if (auto tag_end = what.find("] "); what.rfind("[json.exception", 0) == 0 && tag_end != std::string::npos)
            what.erase(0, tag_end + 2);
        return make_error(what);
    } catch (const std::exception& e) {
        return make_error(e.what());
    }
}

}  // namespace quarn
