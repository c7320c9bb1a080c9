#pragma once
// The player's skin, cape and skin model from the session profile. The call builds its own request and client.
// Failures: "Не удалось подключиться к серверу скинов: {}" with the HTTP client's text; for a status outside
// 2xx the server's own text (auth_error_message); "Некорректный ответ сервера скинов: {}" with "error decoding
// response body", or "Некорректные данные текстур: {}" for an unusable answer.

#include <optional>
#include <string>
#include <string_view>

#include "lib/json_read.hpp"
#include "lib/result.hpp"

namespace quarn {

struct PlayerTextures {
    std::optional<std::string> skin_url;
    std::optional<std::string> cape_url;
    std::optional<std::string> skin_model;
};

// {"skinUrl","capeUrl","skinModel"}, absent members as null.
ordered_json to_json_value(const PlayerTextures& textures);

// The payload of the first "textures" property of a session profile, or none; the error is the reader's.
Result<std::optional<std::string>> read_session_profile_textures(std::string_view body);
// A textures property value (Base64 of the textures document); the error is the decoder's or the reader's.
Result<PlayerTextures> read_textures_value(std::string_view value);

Result<PlayerTextures> fetch_player_textures(std::string uuid);

}  // namespace quarn
