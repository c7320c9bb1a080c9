/*
 * Sends one request to the authentication server and gathers its status and, when wanted, its body
 * into an AuthAnswer. auth_refusal and refuses_credentials then read that answer through
 * server_error_text, which parses the body as JSON only when body_read is set.
 */
#include "commands/auth_exchange.hpp"

#include "lib/http_status.hpp"
#include "lib/json_text.hpp"

namespace quarn {

namespace {

constexpr const char* kServerFailed = "Ошибка сервера авторизации.";

}  // namespace

Result<AuthAnswer> exchange_with_auth_server(const HttpRequest& request, bool read_success_body) {
    HttpClient client = build_http_client();
    AuthAnswer answer;
    bool head_seen = false;
    auto head = client.stream(
        request,
        [&](const HttpResponseHead& h) {
            head_seen = true;
            answer.status = h.status;
            // The body is read unless this is a 2xx answer and read_success_body is false; an
            // error answer's body is always wanted for its refusal text.
            return read_success_body || !is_success_status(h.status);
        },
        [&](std::string_view piece) {
            answer.body.append(piece);
            return true;
        });
    if (head) {
        answer.status = head->status;
        answer.body_read = read_success_body || !is_success_status(answer.status);
        return answer;
    }
    // Here the head arrived but the transfer then failed: the status is kept, the partial body is
    // dropped, and body_read stays false, so server_error_text gives none.
    if (!head_seen) return std::move(head).error();
    answer.body.clear();
    return answer;
}

namespace {

// The body's `errorMessage` text, else its `error` text; none when the body was not read or gives neither.
std::optional<std::string> server_error_text(const AuthAnswer& answer) {
    if (!answer.body_read) return std::nullopt;
    auto value = parse_json_text(answer.body);
    if (!value || !value->is_object()) return std::nullopt;
    for (const char* key : {"errorMessage", "error"}) {
        auto it = value->find(key);
        if (it != value->end() && it->is_string()) return it->get<std::string>();
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> auth_refusal(const AuthAnswer& answer) {
    if (is_success_status(answer.status)) return std::nullopt;
    return server_error_text(answer).value_or(kServerFailed);
}

bool refuses_credentials(const AuthAnswer& answer) {
    return answer.status >= 400 && answer.status < 500 && server_error_text(answer).has_value();
}

}  // namespace quarn
