#include "platform/path_text.hpp"

#include "platform/utf8.hpp"

namespace quarn {

std::filesystem::path path_from_utf8(std::string_view text) { return std::filesystem::path(std::string(text)); }

std::string path_to_utf8(const std::filesystem::path& path) { return to_valid_utf8(path.native()); }

}  // namespace quarn
