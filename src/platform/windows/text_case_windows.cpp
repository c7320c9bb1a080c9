/*
 * Lower-cases UTF-8 text with the invariant locale, so the result does not depend on the user's
 * language. The text goes through UTF-16 by way of the path conversions.
 */
#include <windows.h>

#include "platform/path_text.hpp"
#include "platform/text_case.hpp"

namespace quarn {

std::string to_lower_text(std::string_view utf8) {
    std::wstring wide = path_from_text(utf8).native();
    if (wide.empty()) return {};
    // The first call passes no buffer and so answers only the length needed; the second call fills
    // the buffer.
    int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide.data(), static_cast<int>(wide.size()), nullptr,
                          0, nullptr, nullptr, 0);
    std::wstring lower(static_cast<std::size_t>(n), L'\0');
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide.data(), static_cast<int>(wide.size()), lower.data(), n,
                  nullptr, nullptr, 0);
    return path_to_text(std::filesystem::path(lower));
}

}  // namespace quarn
