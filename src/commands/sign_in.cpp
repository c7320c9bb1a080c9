/*
 * Signs in against the authentication server and refreshes a stored session. authenticate and
 * refresh_account each build a JSON body and hand it to post_for_tokens. post_for_tokens posts the
 * body and turns connection failures, refusals and unreadable answers into page texts. It parses a
 * good answer with read_auth_response into an AuthResponse, which to_json_value gives to the page.
 */
#include "commands/sign_in.hpp"

#include <fmt/format.h>

#include "commands/auth_exchange.hpp"
#include "lib/http_status.hpp"
#include "lib/json_text.hpp"
#include "lib/server_addresses.hpp"

namespace quarn {

namespace {

constexpr const char* kConnectFailed = "Не удалось подключиться к серверу авторизации: {}";
constexpr const char* kBadAnswer = "Некорректный ответ сервера авторизации: {}";

constexpr JsonField kProfileFields[] = {{"id", FieldPresence::required}, {"name", FieldPresence::required}};
constexpr JsonRecordShape kProfileShape{"struct AuthProfile", "struct AuthProfile with 2 elements", kProfileFields};

constexpr JsonField kResponseFields[] = {{"accessToken", FieldPresence::required},
                                         {"clientToken", FieldPresence::required},
                                         {"selectedProfile", FieldPresence::optional},
                                         {"availableProfiles", FieldPresence::optional}};
constexpr JsonRecordShape kResponseShape{"struct AuthResponse", "struct AuthResponse with 4 elements", kResponseFields};

bool read_profile(JsonTextReader& reader, AuthProfile& profile) {
    return reader.read_record(kProfileShape, [&](std::size_t field) {
        // Field 0 is the id and field 1 is the name, in kProfileFields order.
        return reader.read_string(field == 0 ? profile.id : profile.name);
    });
}

bool read_response(JsonTextReader& reader, AuthResponse& response) {
    return reader.read_record(kResponseShape, [&](std::size_t field) {
        switch (field) {
            case 0: return reader.read_string(response.access_token);
            case 1: return reader.read_string(response.client_token);
            // emplace makes selected_profile present before the profile record is read into it.
            case 2: return reader.read_optional([&] { return read_profile(reader, response.selected_profile.emplace()); });
            default:
                return reader.read_optional([&] {
                    // The list becomes present once the member is read, then each element is
                    // appended and read in place, so an empty array gives a present, empty list.
                    auto& list = response.available_profiles.emplace();
                    return reader.read_list([&] { return read_profile(reader, list.emplace_back()); });
                });
        }
    });
}

ordered_json profile_json(const AuthProfile& profile) {
    ordered_json out = ordered_json::object();
    out["id"] = profile.id;
    out["name"] = profile.name;
    return out;
}

// Both token requests: a JSON body, a secret inside, so redirects may not leave the origin or change the method.
// With mark_refusal, a refusal of the credentials (refuses_credentials) is told apart from the other failures.
Result<AuthResponse> post_for_tokens(const std::string& url, const json& body, bool mark_refusal) {
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = to_json_text(body);
    request.redirects = RedirectPolicy::same_origin;
    auto answer = exchange_with_auth_server(request);
    // A failed exchange puts the HTTP client's own text inside kConnectFailed, while a refusal
    // passes on the server's text unwrapped.
    if (!answer) return make_error(fmt::format(kConnectFailed, answer.error().text));
    if (auto refused = auth_refusal(*answer)) {
        // Only refresh_account sets mark_refusal. There make_refusal marks a refusal of the
        // tokens, so the page can tell it apart from a network or server failure; authenticate
        // reports every refusal as a plain error.
        if (mark_refusal && refuses_credentials(*answer)) return make_refusal(std::move(*refused));
        return make_error(std::move(*refused));
    }
    if (!answer->body_read) return make_error(fmt::format(kBadAnswer, kBodyReadError));
    auto response = read_auth_response(answer->body);
    // The reader's own account stays here: the page gets the client's decoding text.
    if (!response) return make_error(fmt::format(kBadAnswer, kBodyReadError));
    return response;
}

}  // namespace

ordered_json to_json_value(const AuthResponse& response) {
    ordered_json out = ordered_json::object();
    out["accessToken"] = response.access_token;
    out["clientToken"] = response.client_token;
    // selectedProfile and availableProfiles are always written, null when the server sent none, so
    // every answer has the same four keys.
    out["selectedProfile"] = response.selected_profile ? profile_json(*response.selected_profile) : ordered_json(nullptr);
    if (response.available_profiles) {
        ordered_json list = ordered_json::array();
        for (const auto& profile : *response.available_profiles) list.push_back(profile_json(profile));
        out["availableProfiles"] = std::move(list);
    } else {
        out["availableProfiles"] = nullptr;
    }
    return out;
}

// The body must match kResponseShape: both tokens are required strings, and the two profile
// members are optional.
Result<AuthResponse> read_auth_response(std::string_view body) {
    return read_json_text<AuthResponse>(body, read_response);
}

Result<AuthResponse> authenticate(std::string username, std::string password, std::optional<std::string> client_token) {
    // json keeps its keys in byte order, which is the order the server is sent them in.
    json body = {{"agent", {{"name", "Minecraft"}, {"version", 1}}},
                 {"clientToken", client_token.value_or("")},
                 {"password", std::move(password)},
                 {"requestUser", true},
                 {"username", std::move(username)}};
    // With no stored client token, clientToken is sent as an empty string rather than left out.
    return post_for_tokens(fmt::format("{}/authenticate", auth_root()), body, /*mark_refusal=*/false);
}

Result<AuthResponse> refresh_account(std::string access_token, std::string client_token) {
    json body = {{"accessToken", std::move(access_token)}, {"clientToken", std::move(client_token)}};
    // The page keeps a stored session through every failure but the server's refusal of its tokens.
    return post_for_tokens(fmt::format("{}/refresh", auth_root()), body, /*mark_refusal=*/true);
}

}  // namespace quarn
