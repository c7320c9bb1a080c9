// The zip entry-path guard on any entry name: a name it lets through, joined below the target folder and with
// its `.` and `..` resolved, never leaves that folder; decoded names are always valid UTF-8.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "lib/zip_extract.hpp"
#include "platform/utf8.hpp"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte stands for the language-encoding flag, the rest is the raw name.
    const bool utf8_flag = data[0] & 1;
    const std::string_view raw(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string name = quarn::decode_entry_name(raw, utf8_flag);
    if (!quarn::is_valid_utf8(name)) std::abort();
    if (!quarn::is_safe_entry_name(name)) return 0;

    std::string as_posix = name;
    for (char& c : as_posix)
        if (c == '\\') c = '/';
    const fs::path target = "/target";
    const fs::path landed = (target / as_posix).lexically_normal();
    const fs::path rest = landed.lexically_relative(target);
    if (rest.empty() || *rest.begin() == "..") std::abort();
    return 0;
}
