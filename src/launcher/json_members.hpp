#pragma once
// Reading documents key by key, with no schema: a key of the wrong type counts as absent.

#include <optional>
#include <string>
#include <string_view>

#include "lib/json_read.hpp"
#include "lib/json_text.hpp"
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

}  // namespace quarn
