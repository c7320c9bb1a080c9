// The text a refusal of the authentication server gives, without a server.

#include <gtest/gtest.h>

#include "commands/auth_exchange.hpp"

namespace quarn {
namespace {

struct Row {
    std::string in;
    std::string out;  // the refusal's text
};

TEST(AuthRefusal, PrefersErrorMessageThenErrorThenTheFallback) {
    const std::string fallback = "Ошибка сервера авторизации.";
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
    for (const auto& row : rows) EXPECT_EQ(auth_refusal(AuthAnswer{403, true, row.in}), row.out) << row.in;

    // A 2xx answer is no refusal, whatever its body; a body that broke off is not read for a text.
    EXPECT_EQ(auth_refusal(AuthAnswer{204, true, R"({"errorMessage":"M"})"}), std::nullopt);
    EXPECT_EQ(auth_refusal(AuthAnswer{500, false, R"({"errorMessage":"M"})"}), fallback);
}

// Only a 4xx that gives the server's own error refuses the credentials; a server in trouble, a body that
// broke off and an answer without the server's error do not.
TEST(AuthRefusal, OnlyAFourHundredWithTheServersErrorRefusesTheCredentials) {
    const std::string error = R"({"error":"ForbiddenOperationException","errorMessage":"Invalid token."})";
    struct Case {
        AuthAnswer answer;
        bool refused;
    } cases[] = {
        {{403, true, error}, true},
        {{400, true, R"({"error":"IllegalArgumentException"})"}, true},
        {{499, true, R"({"errorMessage":""})"}, true},
        {{403, false, error}, false},
        {{403, true, "<html>Forbidden</html>"}, false},
        {{403, true, R"({"errorMessage":5})"}, false},
        {{399, true, error}, false},
        {{500, true, error}, false},
        {{503, true, R"({"error":"ServiceUnavailable","errorMessage":"Сервер на обслуживании"})"}, false},
        {{200, true, error}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(refuses_credentials(c.answer), c.refused) << c.answer.status << " " << c.answer.body;
}

}  // namespace
}  // namespace quarn
