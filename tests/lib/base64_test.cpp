#include "lib/base64.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(Base64, RoundTripsAndRefusesNonCanonicalText) {
    for (std::string bytes : {std::string(), std::string("f"), std::string("fo"), std::string("foo"),
                              std::string("\x00\xFF\x10", 3)}) {
        auto back = base64_decode(base64_encode(bytes));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, bytes);
    }
    EXPECT_EQ(base64_encode("fo"), "Zm8=");
    for (const char* bad : {"Zm8", "Zm9=", "Z===", "Zm8=Zm8=", "Zm-v", "Zm 8="}) EXPECT_FALSE(base64_decode(bad)) << bad;
}

TEST(Base64, TellsWhyAndWhereTextIsRefused) {
    struct Row {
        const char* text;
        const char* error;
    } rows[] = {
        // Bytes outside the standard alphabet: blanks, line breaks, the URL-safe symbols.
        {"Zm-v", "Invalid symbol 45, offset 2."},
        {"Zm_v", "Invalid symbol 95, offset 2."},
        {"Zm9v\nZm9v", "Invalid symbol 10, offset 4."},
        {"Zm9v\r\nZm8=", "Invalid symbol 13, offset 4."},
        {"Zm9v\n", "Invalid symbol 10, offset 4."},
        // "=" where no padding may stand: inside the text, or after fewer than two symbols of the last group.
        {"Zm8=Zm8=", "Invalid symbol 61, offset 3."},
        {"Zm=v", "Invalid symbol 61, offset 2."},
        {"Z===", "Invalid symbol 61, offset 1."},
        {"Zm9vZ===", "Invalid symbol 61, offset 5."},
        // A lone last symbol.
        {"Z", "Invalid input length: 1"},
        {"Zm9vY", "Invalid input length: 5"},
        // Padding stripped, short or long.
        {"Zm8", "Invalid padding"},
        {"Zg", "Invalid padding"},
        {"Zg=", "Invalid padding"},
        // Bits the bytes do not use.
        {"Zm9=", "Invalid last symbol 57, offset 2."},
        {"Zh==", "Invalid last symbol 104, offset 1."},
    };
    for (const auto& row : rows) {
        auto r = base64_decode(row.text);
        ASSERT_FALSE(r) << row.text;
        EXPECT_EQ(r.error().text, row.error) << row.text;
    }
}

}  // namespace
}  // namespace quarn
