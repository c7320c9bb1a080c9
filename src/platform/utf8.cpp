/*
 * Checks, decodes and repairs UTF-8 with one checker, valid_sequence_length, which accepts only
 * well-formed sequences and, when it rejects one, reports the length of its ill-formed part.
 * decode_utf8_at builds the code point of an accepted sequence, is_valid_utf8 stops at the first
 * rejection, and to_valid_utf8 puts U+FFFD in place of each rejected part.
 */
#include "platform/utf8.hpp"

#include <cstdint>

namespace quarn {

namespace {

// Length of the valid sequence starting at s[i], or 0 when none starts there. Follows the Unicode
// "maximal subpart" rule so that one bad sequence becomes one replacement character.
std::size_t valid_sequence_length(std::string_view s, std::size_t i, std::size_t* bad_length) {
    auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    std::uint8_t b0 = byte(i);
    *bad_length = 1;
    if (b0 < 0x80) return 1;
    std::size_t need;
    // Only the second byte gets a narrower range: E0 from A0 and F0 from 90 reject overlong forms,
    // ED up to 9F rejects surrogates, and F4 up to 8F stops at U+10FFFF.
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) need = 1;
    else if (b0 == 0xE0) { need = 2; lo = 0xA0; }
    else if (b0 >= 0xE1 && b0 <= 0xEC) need = 2;
    else if (b0 == 0xED) { need = 2; hi = 0x9F; }
    else if (b0 >= 0xEE && b0 <= 0xEF) need = 2;
    else if (b0 == 0xF0) { need = 3; lo = 0x90; }
    else if (b0 >= 0xF1 && b0 <= 0xF3) need = 3;
    else if (b0 == 0xF4) { need = 3; hi = 0x8F; }
    else return 0;
    for (std::size_t k = 1; k <= need; ++k) {
        // A sequence cut off by the end fails, with bad_length counting the valid bytes met so
        // far.
        if (i + k >= s.size()) return 0;
        std::uint8_t b = byte(i + k);
        std::uint8_t l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        if (b < l || b > h) return 0;
        *bad_length = k + 1;
    }
    return need + 1;
}

}  // namespace

std::optional<char32_t> decode_utf8_at(std::string_view bytes, std::size_t at, std::size_t& length) {
    std::size_t bad = 0;
    const std::size_t n = valid_sequence_length(bytes, at, &bad);
    if (n == 0) {
        length = bad;
        return std::nullopt;
    }
    length = n;
    auto byte = [&](std::size_t k) { return static_cast<char32_t>(static_cast<std::uint8_t>(bytes[at + k])); };
    static constexpr char32_t kLeadMask[] = {0x7F, 0x1F, 0x0F, 0x07};
    // For E2 82 AC, n is 3: 0x2 from the lead byte, then 0x82, then 0x20AC.
    char32_t cp = byte(0) & kLeadMask[n - 1];
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (byte(k) & 0x3F);
    return cp;
}

void append_utf8(std::string& out, char32_t cp) {
    // Each bound is the first code point that needs one more byte: 0x80, 0x800, 0x10000.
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

bool is_valid_utf8(std::string_view bytes) {
    std::size_t bad = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t n = valid_sequence_length(bytes, i, &bad);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string to_valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t bad = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t n = valid_sequence_length(bytes, i, &bad);
        if (n == 0) {
            // For E0 A0 41, the first two bytes are a maximal ill-formed part: one U+FFFD, then i
            // moves 2 and 41 is kept as 'A'.
            out += "\xEF\xBF\xBD";
            i += bad;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

}  // namespace quarn
