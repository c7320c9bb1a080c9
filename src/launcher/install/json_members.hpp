#pragma once
// Reading documents key by key, with no schema: a key of the wrong type counts as absent.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/json_read.hpp"
#include "lib/json_text.hpp"  // parse_json_text: a whole text as one JSON value, the reader's positioned text
#include "lib/result.hpp"

namespace quarn {

// The member of an object, or null when the value is not an object or lacks the key.
inline const json* json_member(const json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The member when it is a string.
inline const std::string* json_string_member(const json& object, std::string_view key) {
    const json* value = json_member(object, key);
    return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

// The member when it is a whole number of at least 0 (a size in a document).
inline std::optional<std::uint64_t> json_size_member(const json& object, std::string_view key) {
    const json* value = json_member(object, key);
    if (!value) return std::nullopt;
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value->get<std::int64_t>());
    return std::nullopt;
}

}  // namespace quarn
