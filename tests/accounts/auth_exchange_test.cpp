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

}  // namespace
}  // namespace quarn
