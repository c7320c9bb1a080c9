// The strict JSON text reader on any bytes: it never crashes, a value it reads writes back as text that reads
// to the same value, and an error's position lies inside the text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lib/json_text.hpp"

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

void check_position(std::string_view text, const quarn::JsonTextReader& reader) {
    const auto& error = reader.error();
    std::size_t lines = 1;
    for (char c : text) lines += c == '\n';
    check(error.line >= 1 && error.line <= lines && error.column <= text.size() + 1);
}

// A record with every kind of field, read as an object or as an array.
bool read_sample(quarn::JsonTextReader& reader) {
    static constexpr quarn::JsonField kFields[] = {{"name", quarn::FieldPresence::required},
                                                   {"size", quarn::FieldPresence::optional},
                                                   {"flags", quarn::FieldPresence::trailing}};
    static constexpr quarn::JsonRecordShape kShape{"struct Sample", "struct Sample with 3 elements", kFields};
    std::string name;
    std::uint64_t size = 0;
    bool flag = false;
    return reader.read_record(kShape, [&](std::size_t field) {
        if (field == 0) return reader.read_string(name);
        if (field == 1) return reader.read_optional([&] { return reader.read_unsigned(size, 0xFFFFFFFFu, "u32"); });
        return reader.read_list([&] { return reader.read_bool(flag); });
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    quarn::JsonTextReader any(text);
    quarn::json value;
    if (any.read_value(value) && any.finish()) {
        const std::string written = quarn::to_json_text(value);
        auto again = quarn::parse_json_text(written);
        check(again.has_value() && *again == value);
    } else {
        check_position(text, any);
    }

    quarn::JsonTextReader typed(text);
    if (!(read_sample(typed) && typed.finish())) check_position(text, typed);
    return 0;
}
