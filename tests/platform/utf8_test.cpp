#include "platform/utf8.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace quarn {
namespace {

TEST(Utf8, ReplacesEachBadSequenceOnce) {
    struct Row {
        std::string in;
        std::string out;
    } rows[] = {
        {"plain", "plain"},
        {"\xD0\x9F\xD1\x80\xD0\xB8", "\xD0\x9F\xD1\x80\xD0\xB8"},  // Cyrillic stays
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"\xE2\x82", "\xEF\xBF\xBD"},                       // truncated sequence: one replacement
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate: each byte
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},           // overlong
    };
    for (const auto& row : rows) {
        EXPECT_EQ(to_valid_utf8(row.in), row.out);
        EXPECT_EQ(is_valid_utf8(row.in), row.in == row.out);
    }
}

// The one encoder and decoder every conversion uses: each length boundary both ways, and the lengths the
// decoder skips over bad input with (those decide how many U+FFFD a repair writes).
TEST(Utf8, EncoderAndDecoderAgreeAtEveryLengthBoundary) {
    const std::pair<char32_t, std::string> rows[] = {
        {0x00, std::string(1, '\0')},       {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},                 {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},            {0xFFFD, "\xEF\xBF\xBD"},
        {0xFFFF, "\xEF\xBF\xBF"},           {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& [code_point, bytes] : rows) {
        std::string out;
        append_utf8(out, code_point);
        EXPECT_EQ(out, bytes) << std::hex << static_cast<std::uint32_t>(code_point);
        std::size_t length = 0;
        EXPECT_EQ(decode_utf8_at("x" + bytes, 1, length), code_point);
        EXPECT_EQ(length, bytes.size());
    }
}

TEST(Utf8, DecoderRefusesIllFormedSequencesWithTheirMaximalLength) {
    const std::pair<std::string, std::size_t> rows[] = {
        {"\x80", 1},              // a lone continuation byte
        {"\xC0\xAF", 1},          // overlong: C0 never starts a sequence
        {"\xE0\x80\x80", 1},      // overlong three-byte form
        {"\xED\xA0\x80", 1},      // a surrogate
        {"\xF4\x90\x80\x80", 1},  // beyond U+10FFFF
        {"\xE2\x82", 2},          // cut short: both bytes are one bad sequence
        {"\xF0\x9F\x98", 3},
        {"\xE2\x82x", 2},         // cut by an ASCII byte, which is not swallowed
    };
    for (const auto& [bytes, bad_length] : rows) {
        std::size_t length = 0;
        EXPECT_EQ(decode_utf8_at(bytes, 0, length), std::nullopt);
        EXPECT_EQ(length, bad_length);
    }
}

}  // namespace
}  // namespace quarn
