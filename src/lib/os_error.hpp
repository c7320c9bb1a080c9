#pragma once
// The operating system's own text for a failed file or process operation, the form the page shows.

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/error_text.hpp"

namespace quarn {

// A full disk carries its code after the text, " (os error 28)", so the page tells it in any language.
inline std::string os_error_text(const std::error_code& ec) {
    auto text = system_error_text(ec);
    if (is_disk_full(ec)) text += " (os error " + std::to_string(ec.value()) + ")";
    return text;
}

inline std::string errno_text(int err = errno) { return os_error_text(std::error_code(err, std::generic_category())); }

}  // namespace quarn
