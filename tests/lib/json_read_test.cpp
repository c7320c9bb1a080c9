/*
 * Checks how parsed JSON values are named in messages and how the typed readers judge them.
 * describe_found gives each value's kind and its text. The u8, u32, byte-list and string-list
 * readers build their errors from that text, telling a wrong type apart from an integer out of
 * range. The last test shows the ordered record type keeping insertion order while the plain
 * document type writes its keys sorted.
 */
#include "lib/json_read.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

// Numbers keep the kind they were written as, so 1024.0 is floating point and not integer.
// Sequences and maps are named by kind alone, without their contents.
TEST(JsonRead, DescribesFoundValuesAsThePageSeesThem) {
    struct Row {
        const char* json_text;
        const char* described;
    } rows[] = {
        {R"("x")", R"(string "x")"},
        {R"("a\"b")", R"(string "a\"b")"},
        {"5", "integer `5`"},
        {"-1", "integer `-1`"},
        {"18446744073709551615", "integer `18446744073709551615`"},
        {"1024.0", "floating point `1024.0`"},
        {"1.5", "floating point `1.5`"},
        // the shortest digits that read back, never an exponent and never the double's every digit
        {"99999999999999999999999", "floating point `100000000000000000000000.0`"},
        {"-2.5e20", "floating point `-250000000000000000000.0`"},
        {"1.25e-7", "floating point `0.000000125`"},
        {"0.0", "floating point `0.0`"},
        {"true", "boolean `true`"},
        {"null", "null"},
        {"[1]", "sequence"},
        {"{}", "map"},
    };
    // Streaming the input after the check names the failing row in the report.
    for (const auto& row : rows) EXPECT_EQ(describe_found(json::parse(row.json_text)), row.described) << row.json_text;
}

// An integer past the range is an invalid value, such as 4294967296 (one more than 4294967295) or
// -1. A float, string or null is an invalid type, even 1024.0 whose number would fit.
TEST(JsonRead, UnsignedReadersTellTypeAndRangeApart) {
    struct Row {
        const char* json_text;
        bool is_u8;
        const char* error;  // empty: accepted
    } rows[] = {
        {"0", false, ""},
        {"4294967295", false, ""},
        {"4294967296", false, "invalid value: integer `4294967296`, expected u32"},
        {"-1", false, "invalid value: integer `-1`, expected u32"},
        {"1024.0", false, "invalid type: floating point `1024.0`, expected u32"},
        {R"("5")", false, R"(invalid type: string "5", expected u32)"},
        {"255", true, ""},
        {"256", true, "invalid value: integer `256`, expected u8"},
        {"-1", true, "invalid value: integer `-1`, expected u8"},
        {"null", true, "invalid type: null, expected u8"},
    };
    for (const auto& row : rows) {
        auto v = json::parse(row.json_text);
        // Each reader is called twice, once to test and once for the error, so an accepted row
        // yields the empty text its table entry expects.
        std::string error = row.is_u8 ? (read_u8(v) ? "" : read_u8(v).error().text)
                                      : (read_u32(v) ? "" : read_u32(v).error().text);
        EXPECT_EQ(error, row.error) << row.json_text;
    }
    EXPECT_EQ(*read_u32(json::parse("4294967295")), 4294967295u);
}

// Reading stops at the first bad element, so 256 is named and the -1 after it never is.
TEST(JsonRead, ListsNameTheFirstBadElement) {
    auto bytes = read_byte_list(json::parse("[0, 255, 256, -1]"));
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().text, "invalid value: integer `256`, expected u8");
    EXPECT_EQ(read_byte_list(json::parse("[1, \"2\"]")).error().text, R"(invalid type: string "2", expected u8)");
    EXPECT_EQ(read_byte_list(json::parse("{}")).error().text, "invalid type: map, expected a sequence");
    EXPECT_EQ(read_string_list(json::parse("[\"a\", null]")).error().text, "invalid type: null, expected a string");
    EXPECT_EQ(*read_byte_list(json::parse("[0, 7, 255]")), (std::vector<std::uint8_t>{0, 7, 255}));
}

// With the same insertions, only the plain document moves minMemory ahead of nickname.
TEST(JsonRead, RecordsAndDocumentsKeepTheirKeyOrders) {
    ordered_json record;
    record["nickname"] = "P";
    record["minMemory"] = 1;
    json document;
    document["nickname"] = "P";
    document["minMemory"] = 1;
    EXPECT_EQ(to_json_text(record), R"({"nickname":"P","minMemory":1})");
    EXPECT_EQ(to_json_text(document), R"({"minMemory":1,"nickname":"P"})");
}

}  // namespace
}  // namespace quarn
