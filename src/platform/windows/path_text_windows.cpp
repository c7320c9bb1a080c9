#include <windows.h>

#include "platform/path_text.hpp"
#include "platform/windows/wide_text.hpp"

namespace quarn {

std::filesystem::path path_from_text(std::string_view utf8) { return std::filesystem::path(win::widen(utf8)); }

std::string path_to_text(const std::filesystem::path& path) { return win::narrow_lossy(path.native()); }

bool same_path_component(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::wstring& x = a.native();
    const std::wstring& y = b.native();
    return CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(), static_cast<int>(y.size()), TRUE) ==
           CSTR_EQUAL;
}

}  // namespace quarn
