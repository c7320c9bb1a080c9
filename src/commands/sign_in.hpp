#pragma once
// Sign-in and session refresh against the authentication server. Each call builds its own request and client
// and keeps nothing afterwards. Failures the page shows as they stand: "Не удалось подключиться к серверу
// авторизации: {}" with the HTTP client's text; for a status outside 2xx the server's own text
// (auth_error_message); "Некорректный ответ сервера авторизации: {}" with "error decoding response body" for an
// unusable answer. The password and the tokens go only into the request; no text and no log ever holds them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json_read.hpp"
#include "lib/result.hpp"

namespace quarn {

struct AuthProfile {
    std::string id;
    std::string name;
};

struct AuthResponse {
    std::string access_token;
    std::string client_token;
    std::optional<AuthProfile> selected_profile;
    std::optional<std::vector<AuthProfile>> available_profiles;
};

// {"accessToken","clientToken","selectedProfile","availableProfiles"}, absent members as null.
ordered_json to_json_value(const AuthResponse& response);

// The server's answer to sign-in or refresh; the error is the reader's positioned text.
Result<AuthResponse> read_auth_response(std::string_view body);

Result<AuthResponse> authenticate(std::string username, std::string password, std::optional<std::string> client_token);
// Its failure is marked refused (Error::refused) only when the server refused the tokens (refuses_credentials).
Result<AuthResponse> refresh_account(std::string access_token, std::string client_token);

}  // namespace quarn
