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

// Whole quads are decoded first and the last (possibly padded) group after them, so a stray symbol is told
// at the first offset where it stands, and padding is judged only in the last group.
Result<std::string> base64_decode(std::string_view text) {
    constexpr unsigned char kPad = '=';
    auto invalid_symbol = [](unsigned char c, std::size_t offset) {
        return make_error(fmt::format("Invalid symbol {}, offset {}.", c, offset));
    };
    const std::size_t rest = text.size() % 4;
    // A lone last symbol that is no symbol at all (a trailing line break) is told as such, not as a length.
    if (rest == 1) {
        auto last = static_cast<unsigned char>(text.back());
        if (last != kPad && kTable[last] < 0) return invalid_symbol(last, text.size() - 1);
    }
    const std::size_t whole = rest == 0 ? (text.size() < 4 ? 0 : text.size() - 4) : text.size() - rest;
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    for (std::size_t i = 0; i < whole; i += 4) {
        std::uint32_t n = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            auto c = static_cast<unsigned char>(text[i + k]);
            if (kTable[c] < 0) return invalid_symbol(c, i + k);
            n = (n << 6) | static_cast<std::uint32_t>(kTable[c]);
        }
        out += static_cast<char>(n >> 16);
        out += static_cast<char>((n >> 8) & 0xFF);
        out += static_cast<char>(n & 0xFF);
    }

    std::uint32_t morsels[4] = {0, 0, 0, 0};
    std::size_t symbols = 0, pads = 0, first_pad = 0;
    unsigned char last_symbol = 0;
    for (std::size_t k = 0; whole + k < text.size(); ++k) {
        auto c = static_cast<unsigned char>(text[whole + k]);
        if (c == kPad) {
            if (k < 2) return invalid_symbol(c, whole + k);  // padding after fewer than two symbols
            if (pads++ == 0) first_pad = k;
            continue;
        }
        if (pads > 0) return invalid_symbol(kPad, whole + first_pad);  // a symbol after padding
        if (kTable[c] < 0) return invalid_symbol(c, whole + k);
        last_symbol = c;
        morsels[symbols++] = static_cast<std::uint32_t>(kTable[c]);
    }
    if (!text.empty() && symbols < 2) return make_error(fmt::format("Invalid input length: {}", whole + symbols));
    if ((symbols + pads) % 4 != 0) return make_error("Invalid padding");
    const std::size_t bytes = symbols * 6 / 8;
    const std::uint32_t n = (morsels[0] << 26) | (morsels[1] << 20) | (morsels[2] << 14) | (morsels[3] << 8);
    if ((n & (~0u >> (bytes * 8))) != 0)  // bits the decoded bytes do not use must be zero
        return make_error(fmt::format("Invalid last symbol {}, offset {}.", last_symbol, whole + symbols - 1));
    for (std::size_t b = 0; b < bytes; ++b) out += static_cast<char>((n >> (24 - 8 * b)) & 0xFF);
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
