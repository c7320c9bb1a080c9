#include <locale.h>
#include <wctype.h>

#include <cstdint>
#include <vector>

#include "platform/text_case.hpp"
#include "platform/utf8.hpp"

namespace quarn {

namespace {

// C.UTF-8 carries the full Unicode case tables and is built into the C library, whatever the user's locale.
locale_t utf8_locale() {
    static locale_t locale = [] {
        locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return made != static_cast<locale_t>(0) ? made : LC_GLOBAL_LOCALE;
    }();
    return locale;
}

bool is_cased(std::int32_t cp) {
    if (cp < 0) return false;
    auto w = static_cast<wint_t>(cp);
    return iswupper_l(w, utf8_locale()) || iswlower_l(w, utf8_locale()) || towlower_l(w, utf8_locale()) != w ||
           towupper_l(w, utf8_locale()) != w;
}

}  // namespace

std::string to_lower_text(std::string_view utf8) {
    struct Unit {
        std::int32_t cp;  // -1: an invalid byte, kept as it is
        char byte;
    };
    std::vector<Unit> units;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t length;
        const auto cp = decode_utf8_at(utf8, i, length);
        units.push_back({cp ? static_cast<std::int32_t>(*cp) : -1, utf8[i]});
        i += cp ? length : 1;  // each invalid byte is kept on its own
    }
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::int32_t cp = units[i].cp;
        if (cp < 0) {
            out.push_back(units[i].byte);
        } else if (cp == 0x0130) {
            out += "i\u0307";
        } else if (cp == 0x03A3) {
            // Final sigma: after a cased letter and not before one.
            bool after = false, before = false;
            for (std::size_t k = i; k-- > 0;)
                if (units[k].cp != 0x0307) {
                    after = is_cased(units[k].cp);
                    break;
                }
            if (i + 1 < units.size()) before = is_cased(units[i + 1].cp);
            append_utf8(out, after && !before ? 0x03C2 : 0x03C3);
        } else {
            append_utf8(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), utf8_locale())));
        }
    }
    return out;
}

}  // namespace quarn
