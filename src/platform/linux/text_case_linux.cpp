#include <locale.h>
#include <wctype.h>

#include <cstdint>
#include <vector>

#include "platform/text_case.hpp"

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

// Decodes one code point at s[i]; -1 and one byte for an invalid sequence.
std::int32_t decode(std::string_view s, std::size_t i, std::size_t& length) {
    auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    std::uint8_t b0 = b(i);
    length = 1;
    if (b0 < 0x80) return b0;
    std::size_t need = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC2 ? 1 : 0;
    if (need == 0 || b0 > 0xF4 || i + need >= s.size()) return -1;
    std::int32_t cp = b0 & (0x3F >> need);
    for (std::size_t k = 1; k <= need; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    static constexpr std::int32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[need] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    length = need + 1;
    return cp;
}

void encode(std::string& out, std::int32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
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
        std::int32_t cp = decode(utf8, i, length);
        units.push_back({cp, utf8[i]});
        i += length;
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
            encode(out, after && !before ? 0x03C2 : 0x03C3);
        } else {
            encode(out, static_cast<std::int32_t>(towlower_l(static_cast<wint_t>(cp), utf8_locale())));
        }
    }
    return out;
}

}  // namespace quarn
