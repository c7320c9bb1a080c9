// What the session profile and its textures value give, without a server.

#include <gtest/gtest.h>

#include "commands/player_textures.hpp"
#include "lib/base64.hpp"

namespace quarn {
namespace {

// One case is the input text and the expected outcome as text, so each table compares plain
// strings.
struct Row {
    std::string in;
    std::string out;  // the textures property, "none", compact JSON or the error text; "!" for any error
};

// The reader's result is either an error or an optional value. Any error becomes "!", a found
// property becomes its value, and no textures property becomes "none".
std::string profile_result(std::string_view body) {
    auto r = read_session_profile_textures(body);
    if (!r) return "!";
    return r->value_or("none");
}

// The name must match "textures" exactly: "Textures" and "textures " are skipped, and the first of
// two matches wins. A property may also be the array form [name, value], and trailing whitespace
// is allowed. A malformed property anywhere, a properties value that is not an array, empty input
// or a second document makes the whole read fail.
TEST(SessionProfileReader, TakesTheFirstTexturesPropertyOfWellFormedOnes) {
    const Row rows[] = {
        {R"({"id":"1","name":"N"})", "none"},
        {R"({"id":"1","properties":[]})", "none"},
        {R"({"properties":[{"name":"Textures","value":"a"},{"name":"textures ","value":"b"}]})", "none"},
        {R"({"properties":[{"name":"x","value":"a","signature":"s"},{"name":"textures","value":"b"}]})", "b"},
        {R"({"properties":[{"name":"textures","value":"first"},{"name":"textures","value":"second"}]})", "first"},
        {R"({"properties":[["textures","v"]]} )", "v"},
        {"{\"properties\":[{\"name\":\"textures\",\"value\":\"v\"}]} \t\r\n", "v"},
        // Every property must be well-formed, not only the one that is used.
        {R"({"properties":[{"name":"textures","value":"v"},{"name":"x"}]})", "!"},
        {R"({"properties":[{"name":"textures","value":"v"},{"name":"x","value":5}]})", "!"},
        {R"({"properties":[{"name":"textures","value":"v"},"x"]})", "!"},
        {R"({"properties":null})", "!"},
        {R"({"properties":{}})", "!"},
        {"", "!"},
        {R"({"id":"1"}{})", "!"},
    };
    // Each row's input is streamed with a failure, so a failing row names itself.
    for (const auto& row : rows) EXPECT_EQ(profile_result(row.in), row.out) << row.in;
}

// A valid value is rendered back to compact JSON; otherwise the error's own text is returned, so
// rows can pin exact reader messages.
std::string textures_result(std::string_view value) {
    auto r = read_textures_value(value);
    return r ? to_json_text(to_json_value(*r)) : r.error().text;
}

TEST(TexturesValue, NamesSkinCapeAndModel) {
    // This is the answer when neither upper-case SKIN nor CAPE gives a URL: lower-case "skin" and
    // "cape" are ignored, and a null SKIN counts as absent.
    const std::string nulls = R"({"skinUrl":null,"capeUrl":null,"skinModel":null})";
    const Row rows[] = {
        {R"({"timestamp":1,"profileId":"1","textures":{}})", nulls},
        {R"({"textures":{"skin":{"url":"s"},"cape":{"url":"c"}}})", nulls},
        {R"({"textures":{"SKIN":null}})", nulls},
        {R"({"textures":{"SKIN":{"url":"s","metadata":{"model":"slim"}},"CAPE":{"url":"c"}}})",
         R"({"skinUrl":"s","capeUrl":"c","skinModel":"slim"})"},
        {R"({"textures":{"SKIN":{"url":"s"}}})", R"({"skinUrl":"s","capeUrl":null,"skinModel":null})"},
        {R"({"textures":{"SKIN":{"url":"s","metadata":{"other":1}}}})", R"({"skinUrl":"s","capeUrl":null,"skinModel":null})"},
        {R"({"textures":{"SKIN":{"url":"s","metadata":{"model":"default"}}}})",
         R"({"skinUrl":"s","capeUrl":null,"skinModel":"default"})"},
        // A cape's model never becomes the skin's.
        {R"({"textures":{"CAPE":{"url":"c","metadata":{"model":"slim"}}}})", R"({"skinUrl":null,"capeUrl":"c","skinModel":null})"},
        {R"([{"SKIN":["s",{"model":"slim"}]}])", R"({"skinUrl":"s","capeUrl":null,"skinModel":"slim"})"},
        // The reader's text with its position.
        {R"({"textures":{"SKIN":{}}})", "missing field `url` at line 1 column 22"},
        {R"({"textures":{"SKIN":{"url":"s","url":"t"}}})", "duplicate field `url` at line 1 column 36"},
        {R"({"textures":{"CAPE":{"url":"c","metadata":5}}})", "invalid type: integer `5`, expected struct TextureMetadata at line 1 column 43"},
        {R"({"textures":{"CAPE":["c"],"SKIN":[]}})", "invalid length 0, expected struct TextureEntry with 2 elements at line 1 column 35"},
        {R"({"textures":null})", "invalid type: null, expected struct TexturesMap at line 1 column 16"},
        {R"({"textures":{"SKIN":"s"}})", R"(invalid type: string "s", expected struct TextureEntry at line 1 column 23)"},
        {R"({"textures":{"SKIN":{"url":"s","metadata":{"model":true}}}})",
         "invalid type: boolean `true`, expected a string at line 1 column 55"},
        {R"({})", "missing field `textures` at line 1 column 2"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"{\"textures\":{}}\n{}", "trailing characters at line 2 column 1"},
    };
    // Each row's JSON is Base64-encoded first, because the reader takes the encoded property
    // value. Line and column in the error texts count in the decoded JSON; for example, the "{}"
    // row reports the missing textures at column 2, just past the closing brace.
    for (const auto& row : rows) EXPECT_EQ(textures_result(base64_encode(row.in)), row.out) << row.in;
    // The decoder's text when the value is not canonical Base64.
    EXPECT_EQ(textures_result("eyJ0\nZXh0"), "Invalid symbol 10, offset 4.");
    // Both inputs fail before any JSON is read. The newline inside the first text is reported as
    // symbol 10 at offset 4, its place in the literal. "e30" has three characters, not a multiple
    // of four, and is refused for its padding.
    EXPECT_EQ(textures_result("e30"), "Invalid padding");
}

}  // namespace
}  // namespace quarn
