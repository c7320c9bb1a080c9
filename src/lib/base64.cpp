#include "lib/base64.hpp"

#include <array>

#include <fmt/format.h>

namespace quarn {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> make_table() {
    std::array<int, 256> t{};
    for (auto& v : t) v = -1;
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
    return t;
}
constexpr auto kTable = make_table();

}  // namespace

Result<std::string> base64_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::size_t data_end = text.size();
    while (data_end > 0 && text[data_end - 1] == '=' && text.size() - data_end < 2) --data_end;
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (i >= data_end) {
            if (c != '=') return make_error(fmt::format("Invalid byte {}, offset {}.", c, i));
            continue;
        }
        int v = kTable[c];
        if (v < 0) return make_error(fmt::format("Invalid byte {}, offset {}.", c, i));
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    std::size_t symbols = data_end;
    if (symbols % 4 == 1) return make_error("Invalid input length.");
    if (symbols % 4 != 0 && text.size() != (symbols + 3) / 4 * 4) return make_error("Invalid padding");
    if (symbols % 4 == 0 && text.size() != symbols) return make_error("Invalid padding");
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
        std::size_t last = data_end - 1;
        return make_error(fmt::format("Invalid last symbol {}, offset {}.", static_cast<unsigned char>(text[last]), last));
    }
    return out;
}

std::string base64_encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                          static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    if (std::size_t rest = bytes.size() - i) {
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace quarn
