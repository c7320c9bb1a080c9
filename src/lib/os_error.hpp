#pragma once
// The operating system's own text for a failed file or process operation, the form the page shows.

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/error_text.hpp"

namespace quarn {

inline std::string os_error_text(const std::error_code& ec) { return system_error_text(ec); }

inline std::string errno_text(int err = errno) { return std::error_code(err, std::generic_category()).message(); }

}  // namespace quarn
