#include "platform/path_text.hpp"

#include "platform/windows/wide_text.hpp"

namespace quarn {

std::filesystem::path path_from_utf8(std::string_view text) { return std::filesystem::path(win::widen(text)); }

std::string path_to_utf8(const std::filesystem::path& path) { return win::narrow_lossy(path.native()); }

}  // namespace quarn
