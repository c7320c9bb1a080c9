/*
 * Tests UTF-8 repair and checking, and Base64 encoding with strict decoding.
 */
#include <gtest/gtest.h>

#include "lib/base64.hpp"
#include "platform/utf8.hpp"

namespace quarn {
namespace {

// A truncated sequence becomes one replacement, while a surrogate or overlong form gets one
// replacement per byte. The check must agree that text is valid exactly when repair leaves it
// unchanged.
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

TEST(Base64, RoundTripsAndRefusesNonCanonicalText) {
    for (std::string bytes : {std::string(), std::string("f"), std::string("fo"), std::string("foo"),
                              std::string("\x00\xFF\x10", 3)}) {
        auto back = base64_decode(base64_encode(bytes));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, bytes);
    }
    EXPECT_EQ(base64_encode("fo"), "Zm8=");
    // Decoding refuses missing padding, non-zero leftover bits, text after padding, characters
    // outside the alphabet and blanks.
    for (const char* bad : {"Zm8", "Zm9=", "Z===", "Zm8=Zm8=", "Zm-v", "Zm 8="}) EXPECT_FALSE(base64_decode(bad)) << bad;
}

}  // namespace
}  // namespace quarn
