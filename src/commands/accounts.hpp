#pragma once
// The account commands: sign-in and session refresh against the authentication server, the player's textures
// from the session profile, and skin and cape uploads. Each call builds its own request and client, keeps
// nothing afterwards, and answers a value or one text the page shows as it stands:
//   a failed connection    "Не удалось подключиться к серверу авторизации: {}" (sign-in, refresh),
//                          "Не удалось подключиться к серверу скинов: {}" (textures),
//                          "Не удалось подключиться к серверу: {}" (uploads), with the HTTP client's text;
//   a status outside 2xx   the server's own text (auth_error_message);
//   an unusable answer     "Некорректный ответ сервера авторизации: {}" / "Некорректный ответ сервера скинов: {}"
//                          with "error decoding response body", or "Некорректные данные текстур: {}".
// The password and the tokens go only into the request; no text and no log ever holds them.

#include <cstdint>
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

struct PlayerTextures {
    std::optional<std::string> skin_url;
    std::optional<std::string> cape_url;
    std::optional<std::string> skin_model;
};

// {"accessToken","clientToken","selectedProfile","availableProfiles"}, absent members as null.
ordered_json to_json_value(const AuthResponse& response);
// {"skinUrl","capeUrl","skinModel"}, absent members as null.
ordered_json to_json_value(const PlayerTextures& textures);

// The server's answer to sign-in or refresh; the error is the reader's positioned text.
Result<AuthResponse> read_auth_response(std::string_view body);

// The text for an answer whose status is outside 200-299: its JSON `errorMessage` text, else its `error`
// text, else "Ошибка сервера авторизации.". Never fails.
std::string auth_error_message(std::string_view body);

// The payload of the first "textures" property of a session profile, or none; the error is the reader's.
Result<std::optional<std::string>> read_session_profile_textures(std::string_view body);
// A textures property value (Base64 of the textures document); the error is the decoder's or the reader's.
Result<PlayerTextures> read_textures_value(std::string_view value);

Result<AuthResponse> authenticate(std::string username, std::string password, std::optional<std::string> client_token);
Result<AuthResponse> refresh_account(std::string access_token, std::string client_token);
Result<PlayerTextures> fetch_player_textures(std::string uuid);

// One PUT of the file as the profile's texture ("skin" or "cape"); a "model" part only for a "slim" skin.
Result<void> upload_texture(const std::string& access_token, const std::string& uuid, std::string_view kind,
                            const std::optional<std::string>& model, const std::vector<std::uint8_t>& file_bytes);
Result<void> upload_skin(std::string access_token, std::string uuid, std::optional<std::string> model,
                         std::vector<std::uint8_t> file_bytes);
Result<void> upload_cape(std::string access_token, std::string uuid, std::vector<std::uint8_t> file_bytes);

}  // namespace quarn
