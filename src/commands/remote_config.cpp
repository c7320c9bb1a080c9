#include "commands/remote_config.hpp"

#include "lib/http_client.hpp"
#include "lib/http_status.hpp"

namespace quarn {

Result<json> fetch_config(std::string url) {
    HttpRequest request;
    request.url = url;
    auto response = build_http_client().send(request);
    if (!response) return std::move(response).error();
    if (!is_success_status(response->head.status)) return make_error(http_status_error(response->head.status, url));
    json document = json::parse(response->body, nullptr, false);
    if (document.is_discarded()) return make_error(kBodyReadError);
    return document;
}

}  // namespace quarn
