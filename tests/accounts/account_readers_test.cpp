// What the account commands make of the server's answers, without a server.

#include <gtest/gtest.h>

#include "commands/auth_exchange.hpp"
#include "commands/player_textures.hpp"
#include "commands/sign_in.hpp"
#include "lib/base64.hpp"

namespace quarn {
namespace {

// One table case: the text given to a reader, and the text the helper below makes of its result.
struct Row {
    std::string in;
    std::string out;  // compact JSON of the result, or the error text; "!" for any error
};

// Writes a successful read back as compact JSON, so the expected text pins both the fields that
// are kept and their order. Every failure collapses to "!", and its cause is not compared.
std::string auth_result(std::string_view body) {
    auto r = read_auth_response(body);
    return r ? to_json_text(to_json_value(*r)) : "!";
}

// The rows show that the output order is fixed whatever the input order. They also show that
// profiles which are absent become null, and that the array form must have exactly four elements:
// three and five both fail.
TEST(AuthResponseReader, KeepsTokensAndProfilesOnly) {
    const Row rows[] = {
        {R"({"accessToken":"a","clientToken":"c"})",
         R"({"accessToken":"a","clientToken":"c","selectedProfile":null,"availableProfiles":null})"},
        {R"({"clientToken":"c","accessToken":"a","selectedProfile":null,"availableProfiles":[]})",
         R"({"accessToken":"a","clientToken":"c","selectedProfile":null,"availableProfiles":[]})"},
        // The user object and unknown profile keys never reach the page.
        {R"({"accessToken":"a","clientToken":"c","user":{"id":"u","properties":[]},
             "selectedProfile":{"name":"N","id":"1","properties":[{"name":"x","value":"y"}]},
             "availableProfiles":[{"id":"1","name":"N"},{"id":"2","name":"M","legacy":true}]} )",
         R"({"accessToken":"a","clientToken":"c","selectedProfile":{"id":"1","name":"N"},)"
         R"("availableProfiles":[{"id":"1","name":"N"},{"id":"2","name":"M"}]})"},
        // Texts pass unchanged.
        {R"({"accessToken":"\u0442\u043e\u043a\u0435\u043d","clientToken":""})",
         "{\"accessToken\":\"\xD1\x82\xD0\xBE\xD0\xBA\xD0\xB5\xD0\xBD\",\"clientToken\":\"\","
         "\"selectedProfile\":null,\"availableProfiles\":null}"},
        // The array form needs all four values, absent ones as null.
        {R"(["a","c",["1","N"],null])",
         R"({"accessToken":"a","clientToken":"c","selectedProfile":{"id":"1","name":"N"},"availableProfiles":null})"},
        {R"(["a","c",null])", "!"},
        {R"(["a","c",null,null,null])", "!"},
        // Required texts: missing, null or not a text.
        {R"({"accessToken":"a"})", "!"},
        {R"({"accessToken":"a","clientToken":null})", "!"},
        {R"({"accessToken":1,"clientToken":"c"})", "!"},
        {R"({"accessToken":"a","clientToken":"c","selectedProfile":{"id":"1"}})", "!"},
        {R"({"accessToken":"a","clientToken":"c","availableProfiles":{}})", "!"},
        // A key twice, even after null.
        {R"({"accessToken":"a","accessToken":"b","clientToken":"c"})", "!"},
        {R"({"accessToken":"a","clientToken":"c","selectedProfile":null,"selectedProfile":null})", "!"},
        // Not exactly one JSON document.
        {"", "!"},
        {R"({"accessToken":"a","clientToken":"c"} x)", "!"},
        {R"("token")", "!"},
        {R"({"accessToken":"a","clientToken":"c","deep":)" + std::string(128, '[') + std::string(128, ']') + "}", "!"},
    };
    // The deepest row fails: an object holding 128 arrays is 129 levels.
    for (const auto& row : rows) EXPECT_EQ(auth_result(row.in), row.out) << row.in;
    // The same body with 127 arrays, 128 levels in all, is read. So the limit lies between the
    // two, and trailing blanks and a line end after the document are allowed.
    EXPECT_EQ(auth_result(R"({"accessToken":"a","clientToken":"c","deep":)" + std::string(127, '[') +
                          std::string(127, ']') + "} \r\n"),
              R"({"accessToken":"a","clientToken":"c","selectedProfile":null,"availableProfiles":null})");
}

// An errorMessage text wins over an error text, and either one must be a JSON text at the top
// level of a single object. Anything else gives the fallback.
TEST(AuthRefusal, PrefersErrorMessageThenErrorThenTheFallback) {
    const std::string fallback = "Ошибка сервера авторизации.";
    // 24 Cyrillic letters of two bytes each, plus two spaces and a period, make 51 bytes. The
    // check fails if the source is not read as UTF-8.
    EXPECT_EQ(fallback.size(), 51u);
    const Row rows[] = {
        {R"({"error":"E","errorMessage":"M"})", "M"},
        {R"({"errorMessage":5,"error":"E"})", "E"},
        {R"({"errorMessage":null,"error":"E","cause":"x"})", "E"},
        {R"({"errorMessage":"","error":"E"})", ""},  // an empty text is still the server's text
        {R"({"errorMessage":"  spaced  "})", "  spaced  "},
        {R"({"error":{"errorMessage":"M"}})", fallback},
        {"<html><body>413 Request Entity Too Large</body></html>", fallback},
        {"", fallback},
        {R"(["errorMessage","M"])", fallback},
        {R"("M")", fallback},
        {R"({"errorMessage":"M"} trailing)", fallback},
    };
    // Each of these answers is a 403 whose body arrived whole, so only the body decides the text.
    for (const auto& row : rows) EXPECT_EQ(auth_refusal(AuthAnswer{403, true, row.in}), row.out) << row.in;

    // A 2xx answer is no refusal, whatever its body; a body that broke off is not read for a text.
    EXPECT_EQ(auth_refusal(AuthAnswer{204, true, R"({"errorMessage":"M"})"}), std::nullopt);
    // A 500 whose body broke off gets the fallback, although its bytes hold an errorMessage.
    EXPECT_EQ(auth_refusal(AuthAnswer{500, false, R"({"errorMessage":"M"})"}), fallback);
}

// Tells three outcomes apart: "!" for a rejected body, "none" for a valid body with no textures
// property, and otherwise the property's value.
std::string profile_result(std::string_view body) {
    auto r = read_session_profile_textures(body);
    if (!r) return "!";
    return r->value_or("none");
}

// The name must match exactly: "Textures" and a name with a trailing blank are not taken. The
// short array form ["textures","v"] is accepted as a property.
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
    for (const auto& row : rows) EXPECT_EQ(profile_result(row.in), row.out) << row.in;
}

// Answers the reader's own error text instead of "!", so the rows below pin the message and its
// position.
std::string textures_result(std::string_view value) {
    auto r = read_textures_value(value);
    return r ? to_json_text(to_json_value(*r)) : r.error().text;
}

TEST(TexturesValue, NamesSkinCapeAndModel) {
    const std::string nulls = R"({"skinUrl":null,"capeUrl":null,"skinModel":null})";
    // Lower-case keys such as "skin" are ignored and give nulls, like a SKIN entry that is null.
    // Error columns count within the decoded JSON. In {"textures":{"SKIN":{}}}, column 22 is the
    // closing brace of the SKIN object, where the missing url is noticed.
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
    // Each row is Base64-encoded before it is read, so these errors come from the JSON reader and
    // never from the decoder.
    for (const auto& row : rows) EXPECT_EQ(textures_result(base64_encode(row.in)), row.out) << row.in;
    // The decoder's text when the value is not canonical Base64.
    EXPECT_EQ(textures_result("eyJ0\nZXh0"), "Invalid symbol 10, offset 4.");
    // Three characters are not a multiple of four: padding that is left off is refused, not filled
    // in.
    EXPECT_EQ(textures_result("e30"), "Invalid padding");
}

}  // namespace
}  // namespace quarn
