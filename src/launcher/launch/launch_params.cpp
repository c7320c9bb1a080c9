/*
 * Turns the page's launch_minecraft argument into a LaunchParams record, from either a JSON object
 * keyed by the names in kKeys or an array holding the values in that same order.
 * read_launch_params picks the form. Both readers hand each value to read_field by its index in
 * kKeys, and that index alone picks the field, so kKeys, the switch and the struct's declared
 * order must stay in step. The first error met ends the read and is returned unchanged.
 */
#include "launcher/launch/launch_params.hpp"

#include <array>
#include <string_view>

namespace quarn {

namespace {

constexpr const char* kRecordName = "struct LaunchParams";
constexpr const char* kArrayExpected = "struct LaunchParams with 8 elements";
constexpr const char* kTooManyExpected = "fewer elements in array";
constexpr std::array<std::string_view, 8> kKeys = {"instanceId", "javaPath", "minMemory", "maxMemory",
                                                    "username",   "launchArgs", "accessToken", "uuid"};

// A null becomes an absent value; any other value that is not a string fails with read_string's
// error, so a number is never turned into text.
Result<std::optional<std::string>> read_optional_string(const json& value) {
    if (value.is_null()) return std::optional<std::string>{};
    auto text = read_string(value);
    if (!text) return std::move(text).error();
    return std::optional<std::string>(std::move(*text));
}

Result<std::optional<std::uint32_t>> read_optional_u32(const json& value) {
    if (value.is_null()) return std::optional<std::uint32_t>{};
    auto number = read_u32(value);
    if (!number) return std::move(number).error();
    return std::optional<std::uint32_t>(*number);
}

// Reads field `index` into the record; the caller has matched the key or the array position.
Result<void> read_field(std::size_t index, const json& value, LaunchParams& params) {
    auto assign_text = [&value](std::optional<std::string>& field) -> Result<void> {
        auto text = read_optional_string(value);
        if (!text) return std::move(text).error();
        field = std::move(*text);
        return {};
    };
    auto assign_number = [&value](std::optional<std::uint32_t>& field) -> Result<void> {
        auto number = read_optional_u32(value);
        if (!number) return std::move(number).error();
        field = *number;
        return {};
    };
    switch (index) {
        // instanceId is read without the null case: a null id fails as a wrong type rather than
        // counting as absent.
        case 0: {
            auto id = read_string(value);
            if (!id) return std::move(id).error();
            params.instance_id = std::move(*id);
            return {};
        }
        case 1: return assign_text(params.java_path);
        case 2: return assign_number(params.min_memory);
        case 3: return assign_number(params.max_memory);
        case 4: return assign_text(params.username);
        case 5: return assign_text(params.launch_args);
        case 6: return assign_text(params.access_token);
        // Index 7 is uuid; both callers pass only positions of kKeys, 0 to 7.
        default: return assign_text(params.uuid);
    }
}

Result<LaunchParams> read_object(const json& object) {
    LaunchParams params;
    bool has_instance_id = false;
    // A key that matches none of kKeys falls through the inner loop without its value being read,
    // so its type never matters; has_instance_id is set only after the id was read successfully.
    for (auto it = object.begin(); it != object.end(); ++it) {
        for (std::size_t index = 0; index < kKeys.size(); ++index) {
            if (it.key() != kKeys[index]) continue;
            auto field = read_field(index, it.value(), params);
            if (!field) return field.error();
            if (index == 0) has_instance_id = true;
            break;
        }
    }
    if (!has_instance_id) return make_error(missing_field_text(kKeys[0]));
    return params;
}

Result<LaunchParams> read_array(const json& array) {
    LaunchParams params;
    // Elements are read in order, so a bad element is reported before a wrong length.
    for (std::size_t index = 0; index < kKeys.size(); ++index) {
        // The length is tested at the first missing position, so a three-element array whose three
        // values are good fails here as invalid length 3, while a bad second element fails before
        // that.
        if (index >= array.size()) return make_error(invalid_length_text(array.size(), kArrayExpected));
        auto field = read_field(index, array[index], params);
        if (!field) return field.error();
    }
    if (array.size() > kKeys.size()) return make_error(invalid_length_text(array.size(), kTooManyExpected));
    return params;
}

}  // namespace

Result<LaunchParams> read_launch_params(const json& value) {
    if (value.is_object()) return read_object(value);
    if (value.is_array()) return read_array(value);
    return make_error(invalid_type_text(value, kRecordName));
}

}  // namespace quarn
