#include "lib/url_segment.hpp"

namespace quarn {

std::string percent_encode_segment(std::string_view text) {
    // "." and ".." would be taken as steps up or in place when the address is resolved.
    if (text == "." || text == "..") return text.size() == 1 ? "%2E" : "%2E%2E";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += "0123456789ABCDEF"[c >> 4];
            out += "0123456789ABCDEF"[c & 15];
        }
    }
    return out;
}

}  // namespace quarn
