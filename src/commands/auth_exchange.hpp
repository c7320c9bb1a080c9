#pragma once
// What every account command shares: one request to the authentication server, keeping apart the three ways it
// can end (no answer: the client's text; an answer whose body could not be read; a whole answer), and the
// wording of the server's refusals.

#include <optional>
#include <string>
#include <string_view>

#include "lib/http_client.hpp"
#include "lib/result.hpp"

namespace quarn {

struct AuthAnswer {
    int status = 0;
    bool body_read = false;  // false: the body broke off, or was not wanted
    std::string body;
};

// The error is the HTTP client's text for a request that got no answer. With read_success_body false the
// body of a 2xx answer is not read.
Result<AuthAnswer> exchange_with_auth_server(const HttpRequest& request, bool read_success_body = true);

// The refusal text of an answer whose status is outside 200-299: the JSON `errorMessage` text of its body (when
// read), else its `error` text, else "Ошибка сервера авторизации.". None for a 2xx answer. Never fails.
std::optional<std::string> auth_refusal(const AuthAnswer& answer);

// Whether the server refused the credentials the request carried: a 4xx answer whose body gives the server's
// own error (`errorMessage` or `error` as a text). A 5xx (a server or proxy in trouble), a body that broke off
// and an answer without the server's error are no verdict on them.
bool refuses_credentials(const AuthAnswer& answer);

}  // namespace quarn
