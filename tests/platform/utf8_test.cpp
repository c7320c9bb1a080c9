#include "platform/utf8.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quarn
