#pragma once
// Skin and cape uploads, authorised by the account's access token, which goes only into the request. Failures:
// "Не удалось подключиться к серверу: {}" with the HTTP client's text; for a status outside 2xx the server's
// own text (auth_refusal).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"

namespace quarn {

// One PUT of the file as the profile's texture ("skin" or "cape"); a "model" part only for a "slim" skin.
Result<void> upload_texture(const std::string& access_token, const std::string& uuid, std::string_view kind,
                            const std::optional<std::string>& model, const std::vector<std::uint8_t>& file_bytes);
Result<void> upload_skin(std::string access_token, std::string uuid, std::optional<std::string> model,
                         std::vector<std::uint8_t> file_bytes);
Result<void> upload_cape(std::string access_token, std::string uuid, std::vector<std::uint8_t> file_bytes);

}  // namespace quarn
