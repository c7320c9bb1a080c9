// What sign-in and refresh keep of the server's answer, without a server.

#include <gtest/gtest.h>

#include "commands/sign_in.hpp"

namespace quarn {
namespace {

struct Row {
    std::string in;
    std::string out;  // compact JSON of what is kept; "!" for any error
};

std::string auth_result(std::string_view body) {
    auto r = read_auth_response(body);
    return r ? to_json_text(to_json_value(*r)) : "!";
}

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
    for (const auto& row : rows) EXPECT_EQ(auth_result(row.in), row.out) << row.in;
    EXPECT_EQ(auth_result(R"({"accessToken":"a","clientToken":"c","deep":)" + std::string(127, '[') +
                          std::string(127, ']') + "} \r\n"),
              R"({"accessToken":"a","clientToken":"c","selectedProfile":null,"availableProfiles":null})");
}

}  // namespace
}  // namespace quarn
