// The player's skin, cape and skin model from the session profile: the profile's "textures" property holds
// Base64 of a second JSON document that names them.

#include "commands/player_textures.hpp"

#include <fmt/format.h>

#include "commands/auth_exchange.hpp"
#include "lib/base64.hpp"
#include "lib/http_status.hpp"
#include "lib/json_text.hpp"
#include "lib/server_addresses.hpp"
#include "lib/url_segment.hpp"

namespace quarn {

namespace {

// Each failure text takes one argument: the HTTP client's text, the body decoding text, or the
// Base64 decoder's or the reader's text.
constexpr const char* kConnectFailed = "Не удалось подключиться к серверу скинов: {}";
constexpr const char* kBadAnswer = "Некорректный ответ сервера скинов: {}";
constexpr const char* kBadTextures = "Некорректные данные текстур: {}";

// The field index handed to each read_record callback is the field's position in these arrays, and
// the readers below switch on it.
constexpr JsonField kProfileFields[] = {{"properties", FieldPresence::trailing}};
constexpr JsonRecordShape kProfileShape{"struct SessionProfileResponse", "struct SessionProfileResponse with 1 element",
                                        kProfileFields};
constexpr JsonField kPropertyFields[] = {{"name", FieldPresence::required}, {"value", FieldPresence::required}};
constexpr JsonRecordShape kPropertyShape{"struct SessionProfileProperty",
                                         "struct SessionProfileProperty with 2 elements", kPropertyFields};
constexpr JsonField kPayloadFields[] = {{"textures", FieldPresence::required}};
constexpr JsonRecordShape kPayloadShape{"struct TexturesPayload", "struct TexturesPayload with 1 element",
                                        kPayloadFields};
constexpr JsonField kMapFields[] = {{"SKIN", FieldPresence::trailing}, {"CAPE", FieldPresence::trailing}};
constexpr JsonRecordShape kMapShape{"struct TexturesMap", "struct TexturesMap with 2 elements", kMapFields};
constexpr JsonField kEntryFields[] = {{"url", FieldPresence::required}, {"metadata", FieldPresence::trailing}};
constexpr JsonRecordShape kEntryShape{"struct TextureEntry", "struct TextureEntry with 2 elements", kEntryFields};
constexpr JsonField kMetadataFields[] = {{"model", FieldPresence::trailing}};
constexpr JsonRecordShape kMetadataShape{"struct TextureMetadata", "struct TextureMetadata with 1 element",
                                         kMetadataFields};

// Holds one SKIN or CAPE entry while it is read; read_payload then moves its parts into
// PlayerTextures by field index.
struct TextureEntry {
    std::string url;
    std::optional<std::string> model;
};

// The first property named exactly "textures" wins; every property must still be well-formed.
bool read_profile(JsonTextReader& reader, std::optional<std::string>& textures) {
    // The profile callback ignores the field index because "properties" is its only listed field;
    // each list item is one property record.
    return reader.read_record(kProfileShape, [&](std::size_t) {
        return reader.read_list([&] {
            std::string name, value;
            bool ok = reader.read_record(kPropertyShape, [&](std::size_t field) {
                return reader.read_string(field == 0 ? name : value);
            });
            // Field 0 fills name and field 1 fills value; a later "textures" property is still
            // read but dropped, because textures is already set.
            if (ok && !textures && name == "textures") textures = std::move(value);
            return ok;
        });
    });
}

// Field 0 is the url; field 1 is the metadata record, whose only field is model.
bool read_entry(JsonTextReader& reader, TextureEntry& entry) {
    return reader.read_record(kEntryShape, [&](std::size_t field) {
        if (field == 0) return reader.read_string(entry.url);
        return reader.read_optional([&] {
            return reader.read_record(kMetadataShape, [&](std::size_t) {
                // emplace makes model present just before its text is read into it.
                return reader.read_optional([&] { return reader.read_string(entry.model.emplace()); });
            });
        });
    });
}

bool read_payload(JsonTextReader& reader, PlayerTextures& out) {
    return reader.read_record(kPayloadShape, [&](std::size_t) {
        // Field 0 is SKIN and field 1 is CAPE, matching kMapFields; the entry's url and model go
        // straight into out.
        return reader.read_record(kMapShape, [&](std::size_t field) {
            return reader.read_optional([&] {
                TextureEntry entry;
                if (!read_entry(reader, entry)) return false;
                if (field == 0) {
                    out.skin_url = std::move(entry.url);
                    out.skin_model = std::move(entry.model);
                } else {
                    out.cape_url = std::move(entry.url);  // a cape's model means nothing
                }
                return true;
            });
        });
    });
}

}  // namespace

ordered_json to_json_value(const PlayerTextures& textures) {
    // A missing value becomes JSON null, so all three keys are present in every answer.
    auto text_or_null = [](const std::optional<std::string>& s) { return s ? ordered_json(*s) : ordered_json(nullptr); };
    ordered_json out = ordered_json::object();
    out["skinUrl"] = text_or_null(textures.skin_url);
    out["capeUrl"] = text_or_null(textures.cape_url);
    out["skinModel"] = text_or_null(textures.skin_model);
    return out;
}

// Parses the whole body through read_profile; the answer is the payload text of the textures
// property, or none when the profile has none.
Result<std::optional<std::string>> read_session_profile_textures(std::string_view body) {
    return read_json_text<std::optional<std::string>>(body, read_profile);
}

Result<PlayerTextures> read_textures_value(std::string_view value) {
    // The value is Base64-decoded first and the decoded bytes are parsed as the textures document;
    // a decoding failure returns the decoder's error unchanged.
    auto payload = base64_decode(value);
    if (!payload) return std::move(payload).error();
    return read_json_text<PlayerTextures>(*payload, read_payload);
}

Result<PlayerTextures> fetch_player_textures(std::string uuid) {
    HttpRequest request;
    request.url = fmt::format("{}/sessionserver/session/minecraft/profile/{}?unsigned=false", agent_root(),
                              percent_encode_segment(uuid));
    auto answer = exchange_with_auth_server(request);
    // Failures are checked in order: no exchange, a refusal status, an unread body, then an
    // unparsable profile. The last two give the same page text, so the reader's own error is not
    // passed on.
    if (!answer) return make_error(fmt::format(kConnectFailed, answer.error().text));
    if (auto refused = auth_refusal(*answer)) return make_error(std::move(*refused));
    if (!answer->body_read) return make_error(fmt::format(kBadAnswer, kBodyReadError));
    auto textures = read_session_profile_textures(answer->body);
    if (!textures) return make_error(fmt::format(kBadAnswer, kBodyReadError));
    // A profile with no textures property is not an error: the answer has all three values absent,
    // null on the page.
    if (!*textures) return PlayerTextures{};
    auto result = read_textures_value(**textures);
    // Only the textures stage wraps the underlying error text, so a bad Base64 value or a
    // malformed textures document both reach the page inside kBadTextures.
    if (!result) return make_error(fmt::format(kBadTextures, result.error().text));
    return result;
}

}  // namespace quarn
