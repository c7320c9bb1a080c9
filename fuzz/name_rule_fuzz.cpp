// The instance-id and backup-item name rule on any text: a name it accepts, put below the instances folder,
// names one entry directly inside that folder as the operating system reads the path (up to a NUL).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "lib/path_rules.hpp"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const bool plain = quarn::is_plain_name(name);
    if (plain != quarn::check_instance_id(name).has_value() || plain != quarn::check_item_name(name).has_value())
        std::abort();
    if (!plain) return 0;

    const fs::path folder = "/data/instances";
    const fs::path seen = fs::path((folder / std::string(name)).c_str()).lexically_normal();
    if (seen.parent_path() != folder || seen.filename().empty()) std::abort();
    return 0;
}
