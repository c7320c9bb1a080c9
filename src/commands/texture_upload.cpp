// Skin and cape uploads: one PUT of a multipart form, authorised by the account's access token.

#include "commands/texture_upload.hpp"

#include <fmt/format.h>

#include "commands/auth_exchange.hpp"
#include "lib/http_status.hpp"
#include "lib/multipart_form.hpp"
#include "lib/server_addresses.hpp"
#include "lib/url_segment.hpp"

namespace quarn {

namespace {

constexpr const char* kConnectFailed = "Не удалось подключиться к серверу: {}";

}  // namespace

Result<void> upload_texture(const std::string& access_token, const std::string& uuid, std::string_view kind,
                            const std::optional<std::string>& model, const std::vector<std::uint8_t>& file_bytes) {
    MultipartForm form;
    form.add_file("file", "texture.png", "image/png",
                  std::string_view(reinterpret_cast<const char*>(file_bytes.data()), file_bytes.size()));
    if (kind == "skin" && model == "slim") form.add_text("model", "slim");

    HttpRequest request;
    request.method = "PUT";
    request.url = fmt::format("{}/api/user/profile/{}/{}", agent_root(), percent_encode_segment(uuid), kind);
    // A token with a line break is refused by the client before anything is sent ("builder error").
    request.headers.push_back({"Authorization", "Bearer " + access_token});
    request.headers.push_back({"Content-Type", form.content_type()});
    request.body = form.body();
    // The token may not follow a redirect to another origin, and the upload may not turn into a GET.
    request.redirects = RedirectPolicy::same_origin;

    auto answer = exchange_with_auth_server(request, /*read_success_body=*/false);
    if (!answer) return make_error(fmt::format(kConnectFailed, answer.error().text));
    if (auto refused = auth_refusal(*answer)) return make_error(std::move(*refused));
    return {};
}

Result<void> upload_skin(std::string access_token, std::string uuid, std::optional<std::string> model,
                         std::vector<std::uint8_t> file_bytes) {
    return upload_texture(access_token, uuid, "skin", model, file_bytes);
}

Result<void> upload_cape(std::string access_token, std::string uuid, std::vector<std::uint8_t> file_bytes) {
    return upload_texture(access_token, uuid, "cape", std::nullopt, file_bytes);
}

}  // namespace quarn
